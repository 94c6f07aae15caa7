#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <memory>
#include <stdexcept>

class QIODevice;
class QTemporaryFile;

namespace platform::system {

class PrivateFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A folder that only the signed-in user can write: the runtime folder on Linux (owned by the user, no write
// access for anyone else, checked), the user's own temporary folder on Windows. Throws PrivateFileError when
// there is none.
QString privateTemporaryDirectory();

// Writes `bytes` to `directory`/`name` atomically: a new file of this user's only is written and flushed
// beside the target, then renamed over it. A link at the target is replaced, never followed; readers see
// the old content or the new one, never a part. Throws PrivateFileError and leaves the target as it was.
void writeFileAtomically(const QString& directory, const QString& name, const QByteArray& bytes);

// Creates `folder` and the folders above it that are missing, each one this user's only (0700 on Unix), and
// makes `folder` itself this user's only when it was there already. Returns false when it cannot be made.
bool makePrivateFolder(const QString& folder);

// Makes the file at `path`, when there is one, readable and writable by this user only (0600 on Unix).
void keepFileToOwner(const QString& path);

// writeFileAtomically in pieces, for content too large to hold: written to `device()` beside the target under
// a fresh name of this user's only, and put in the target's place by `commit()` in one step. Dropped without
// a commit, the part goes and the target stays as it was. Throws PrivateFileError.
class StagedFile {
public:
    StagedFile(const QString& directory, const QString& name);
    ~StagedFile();
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;

    QIODevice& device();
    // Flushes the part and renames it over the target.
    void commit();

private:
    QString target_;
    std::unique_ptr<QTemporaryFile> staged_;
};

}  // namespace platform::system
