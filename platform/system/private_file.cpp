#include "platform/system/private_file.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryFile>

#include <filesystem>
#include <system_error>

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
    if (!info.isDir() || info.isSymLink()) {
        fail(QStringLiteral("runtime folder %1 is not a folder").arg(folder));
    }
    if (info.ownerId() != ::geteuid()) {
        fail(QStringLiteral("runtime folder %1 belongs to another user").arg(folder));
    }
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
    if (staged.device().write(bytes) != bytes.size()) {
        fail(QStringLiteral("cannot write beside %1/%2: %3")
                 .arg(directory, name, staged.device().errorString()));
    }
    staged.commit();
}

StagedFile::StagedFile(const QString& directory, const QString& name) {
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) ||
        name == QLatin1String(".") || name == QLatin1String("..")) {
        fail(QStringLiteral("not a file name: %1").arg(name));
    }
    if (!QDir().mkpath(directory)) {
        fail(QStringLiteral("cannot create %1").arg(directory));
    }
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
    std::filesystem::rename(std::filesystem::path(staged_->fileName().toStdU16String()),
                            std::filesystem::path(target_.toStdU16String()), error);
    if (error) {
        fail(QStringLiteral("cannot replace %1: %2").arg(target_, QString::fromStdString(error.message())));
    }
    // The staged name is gone now; nothing left for the temporary file to remove.
    staged_->setAutoRemove(false);
}

}  // namespace platform::system
