/*
 * Opens a message's document, fetching it first when no copy is on disk. openOrDownload() tries
 * the local file, then the one fetched earlier, and only then starts download() in the background.
 * download() does not open anything: it records the path and the loading flag through the `update`
 * callback, and a later tap finds the file. Opening goes through open(), which starts the system's
 * application for the file, or for its folder when the type may not be opened.
 */
#include "chat/screens/attachments/document_opener.h"

#include "chat/screens/attachments/document_files.h"
#include "chat/screens/voice/media_request.h"
#include "core/logging/log_masking.h"
#include "core/logging/logger_repository.h"
#include "platform/async/spawn.h"
#include "platform/system/private_file.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QUrl>
#include <QtGui/QDesktopServices>

#include <stdexcept>

namespace tandrell::chat::screens {
namespace {

bool present(const std::optional<std::string>& path) {
    return path && !path->empty();
}

void launch(const QString& path) {
    // The desktop's opener on Linux; elsewhere the platform's own.
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    // The path is passed as one argument without a shell, so spaces and quotes in it need no
    // escaping. Success means only that the opener started, not that it could show the document.
    const bool started = opener.isEmpty() ? QDesktopServices::openUrl(QUrl::fromLocalFile(path))
                                          : QProcess::startDetached(opener, {path});
    if (!started)
        throw std::runtime_error("No application could be started for " + path.toStdString());
}

}  // namespace

DocumentOpener::DocumentOpener(platform::ui::MediaFetcher& fetcher, core::LoggerRepository& logger,
                               QString folder)
    : fetcher_(fetcher), logger_(logger), folder_(std::move(folder)) {
    // Only a default: fetchOptions is public and is read when a fetch starts, so a later change
    // applies to the next one.
    fetchOptions.timeLimit = kFetchTimeLimit;
}

QString DocumentOpener::folder() const {
    return folder_.isEmpty() ? mediaFolder() : folder_;
}

DocumentOpener::Opened DocumentOpener::open(const QString& path) {
    if (!DocumentFiles::mayOpen(path)) {
        launch(QFileInfo(path).absolutePath());
        return Opened::folderOfProgram;
    }
    launch(path);
    return Opened::file;
}

DocumentOpener::Opened DocumentOpener::openOrDownload(const Media& live, const Media& input,
                                                      const MediaUpdate& update) {
    // The live state wins over the input the viewer was made with, which is used only when the
    // live path is absent or empty.
    const std::optional<std::string> local = present(live.localPath) ? live.localPath : input.localPath;
    if (present(local) && QFileInfo::exists(QString::fromStdString(*local)))
        return open(QString::fromStdString(*local));
    // A recorded path is not enough, as the file may have been deleted since; the fetch below then
    // brings it back.
    if (present(live.downloadedFilePath) &&
        QFileInfo::exists(QString::fromStdString(*live.downloadedFilePath)))
        return open(QString::fromStdString(*live.downloadedFilePath));
    platform::async::spawn(download(input, update), "document fetch");
    return Opened::fetching;
}

// Both parameters are taken by value: the coroutine goes on after its caller has returned, so
// references could dangle after the co_await.
QCoro::Task<void> DocumentOpener::download(Media media, MediaUpdate update) {
    if (!media.url || media.url->empty())
        co_return;
    const QString url = QString::fromStdString(*media.url);
    const QString target = DocumentFiles::target(url, QString::fromStdString(media.name), folder());
    const std::string targetText = target.toStdString();
    // The folder, and the length of the file's name in place of the name.
    const std::string loggedTarget = QFileInfo(target).absolutePath().toStdString() + "/" +
                                     core::maskedLength(QFileInfo(target).fileName().toStdString());
    // The logger and fetcher live for the process; the update goes through the chat engine's state.
    core::LoggerRepository& logger = logger_;
    // The target depends only on the address and the name, so a second fetch of the same document
    // ends here without network traffic or a loading state.
    if (QFileInfo(target).isFile()) {
        logger.debug("Document already exists at: " + loggedTarget);
        update([targetText](const Media& old) {
            Media next = old;
            next.downloadedFilePath = targetText;
            return next;
        });
        co_return;
    }
    // Set before the first wait, so the thread can show the fetch at once. Both ways out below,
    // success and the catch, have to clear it again.
    update([](const Media& old) {
        Media next = old;
        next.isLoadingDownloadedFilePath = true;
        return next;
    });
    try {
        QCoro::Task<QByteArray> fetching = fetcher_.fetch(QUrl(url), fetchOptions);
        const QByteArray body = co_await fetching;
        const QFileInfo file(target);
        QDir().mkpath(file.absolutePath());
        // Written under a part name and renamed, so a cut-off transfer never looks fetched.
        platform::system::writeFileAtomically(file.absolutePath(), file.fileName(), body);
        logger.debug("Document downloaded to: " + loggedTarget);
        // Path and flag change in one update, so no state in between says "not loading" without a
        // path. The change is made on the media handed in, not on the `media` parameter, which
        // dates from before the fetch.
        update([targetText](const Media& old) {
            Media next = old;
            next.downloadedFilePath = targetText;
            next.isLoadingDownloadedFilePath = false;
            return next;
        });
    } catch (const std::exception& e) {
        logger.error("Document download failed: " + loggableUrl(url).toStdString() + " " +
                     core::withoutAddress(e.what(), url));
        // The error ends here, so the caller learns of it only through the cleared flag. No path
        // is recorded, and another tap can start the fetch again.
        update([](const Media& old) {
            Media next = old;
            next.isLoadingDownloadedFilePath = false;
            return next;
        });
    }
}

}  // namespace tandrell::chat::screens
