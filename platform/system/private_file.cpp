/*
 * Replaces files in one step and narrows files and folders to the current user. A write passes
 * through StagedFile: the constructor checks the name, prepares the folder and opens a part beside
 * the target, the caller fills device(), and commit renames the part over the target.
 * writeFileAtomically runs these steps for bytes held in memory. Failed steps there are thrown as
 * PrivateFileError, whereas makePrivateFolder answers with false.
 */
#include "platform/system/private_file.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryFile>

#include <filesystem>
#include <system_error>
#include <vector>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace platform::system {
namespace {

[[noreturn]] void fail(const QString& what) {
    throw PrivateFileError(what.toStdString());
}

#ifdef Q_OS_UNIX
// Another user who may write into the folder could swap the file between our write and its use.
void requirePrivate(const QString& folder) {
    const QFileInfo info(folder);
    // isDir follows a link to a folder, so the link itself has to be asked for separately.
    if (!info.isDir() || info.isSymLink()) {
        fail(QStringLiteral("runtime folder %1 is not a folder").arg(folder));
    }
    if (info.ownerId() != ::geteuid()) {
        fail(QStringLiteral("runtime folder %1 belongs to another user").arg(folder));
    }
    // Mode 0775 is refused for its group write bit; 0755 passes, since reading by others is not
    // tested here.
    if (info.permissions() & (QFileDevice::WriteGroup | QFileDevice::WriteOther)) {
        fail(QStringLiteral("runtime folder %1 is writable by others").arg(folder));
    }
}
#endif

}  // namespace

QString privateTemporaryDirectory() {
#ifdef Q_OS_UNIX
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty()) {
        fail(QStringLiteral("the system names no runtime folder for this user"));
    }
    requirePrivate(folder);
    return QDir::cleanPath(folder);
#else
    // %TEMP% below the user's profile; only the user and the system may write there.
    return QDir::cleanPath(QDir::tempPath());
#endif
}

void writeFileAtomically(const QString& directory, const QString& name, const QByteArray& bytes) {
    StagedFile staged(directory, name);
    // Throwing before the commit destroys the staged file, which removes the part from the disk.
    if (staged.device().write(bytes) != bytes.size()) {
        fail(QStringLiteral("cannot write beside %1/%2: %3")
                 .arg(directory, name, staged.device().errorString()));
    }
    staged.commit();
}

StagedFile::StagedFile(const QString& directory, const QString& name) {
    // The name must be a single path component: "../x" would land outside the folder. The
    // backslash is refused on every platform, even where it is an ordinary character.
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) ||
        name == QLatin1String(".") || name == QLatin1String("..")) {
        fail(QStringLiteral("not a file name: %1").arg(name));
    }
    if (!makePrivateFolder(directory)) {
        fail(QStringLiteral("cannot create %1").arg(directory));
    }
    // The part lies in the target's own folder because a rename is one step only within one file
    // system.
    target_ = QDir(directory).filePath(name);
    // Created exclusively with a fresh name, readable and writable by this user only.
    staged_ = std::make_unique<QTemporaryFile>(target_ + QStringLiteral(".XXXXXX"));
    if (!staged_->open()) {
        fail(QStringLiteral("cannot write beside %1: %2").arg(target_, staged_->errorString()));
    }
}

StagedFile::~StagedFile() = default;

QIODevice& StagedFile::device() {
    return *staged_;
}

void StagedFile::commit() {
    if (!staged_->flush()) {
        fail(QStringLiteral("cannot write beside %1: %2").arg(target_, staged_->errorString()));
    }
    staged_->close();
    // rename(2) (MoveFileEx on Windows) replaces whatever is at the target, a link included, in one step.
    std::error_code error;
    // With the error code a failed rename does not throw by itself; it becomes a PrivateFileError
    // below, while the part is still set to be removed.
    std::filesystem::rename(std::filesystem::path(staged_->fileName().toStdU16String()),
                            std::filesystem::path(target_.toStdU16String()), error);
    if (error) {
        fail(QStringLiteral("cannot replace %1: %2").arg(target_, QString::fromStdString(error.message())));
    }
    // The staged name is gone now; nothing left for the temporary file to remove.
    staged_->setAutoRemove(false);
}

bool makePrivateFolder(const QString& folder) {
    if (folder.isEmpty()) {
        return false;
    }
    namespace fs = std::filesystem;
    // Made absolute and cleaned so that each parent_path is a real step up, without ".." or a
    // trailing slash in between.
    const fs::path target(QDir::cleanPath(QDir(folder).absolutePath()).toStdU16String());
    std::error_code error;
    // The missing folders, nearest the root first.
    std::vector<fs::path> missing;
    // For /a/b/c where only /a exists, this collects /a/b and then /a/b/c. A root is its own
    // parent, so a root that does not exist needs the break to end the loop.
    for (fs::path at = target; !at.empty() && !fs::exists(at, error); at = at.parent_path()) {
        missing.insert(missing.begin(), at);
        if (at == at.parent_path()) {
            break;
        }
    }
    for (const fs::path& at : missing) {
        fs::create_directory(at, error);
        // An error counts only when no folder stands there afterwards.
        if (error && !fs::is_directory(at)) {
            return false;
        }
        fs::permissions(at, fs::perms::owner_all, fs::perm_options::replace, error);
    }
    if (!fs::is_directory(target, error)) {
        return false;
    }
    // Covers a target that was there before; existing folders above it keep their mode.
    fs::permissions(target, fs::perms::owner_all, fs::perm_options::replace, error);
    return true;
}

void keepFileToOwner(const QString& path) {
    namespace fs = std::filesystem;
    const fs::path file(path.toStdU16String());
    std::error_code error;
    // symlink_status looks at the link itself, so a link is left alone instead of changing the
    // mode of the file it points to. A missing file is not a regular one either and is passed
    // over.
    if (fs::is_regular_file(fs::symlink_status(file, error))) {
        fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace,
                        error);
    }
}

}  // namespace platform::system
