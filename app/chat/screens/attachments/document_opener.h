#pragma once

#include "core/models/get_chat_messages_item_media.h"
#include "platform/ui/media_fetcher.h"

#include <QtCore/QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>

namespace tandrell::core {
class LoggerRepository;
}

namespace tandrell::chat::screens {

// Fetches documents of messages into the private temporary folder and opens them with the system's
// application. Every outcome of a fetch is written back through `update` (the chat engine's
// updateMessageMedia for one message and index), so the thread shows it wherever the message is. Only the
// document types that may open are opened; for any other file (a program, a script, a shortcut) its folder
// is. Used from the UI thread.
class DocumentOpener {
public:
    using Media = core::models::GetChatMessagesItemMedia;
    using MediaUpdate = std::function<void(const std::function<Media(const Media&)>&)>;

    static constexpr std::chrono::milliseconds kFetchTimeLimit{30'000};

    enum class Opened { file, folderOfProgram, fetching };

    // An empty folder means the private temporary folder.
    DocumentOpener(platform::ui::MediaFetcher& fetcher, core::LoggerRepository& logger, QString folder = {});

    // Fetches `media` unless its file is already there; a failure leaves the download state.
    QCoro::Task<void> download(Media media, MediaUpdate update);
    // Opens the local file, else the fetched one, else starts the fetch (the user taps again once it is
    // there). Throws when opening fails.
    Opened openOrDownload(const Media& live, const Media& input, const MediaUpdate& update);
    // Opens a file, or the folder of one that may not open; throws when no opener can be started.
    static Opened open(const QString& path);

    platform::ui::MediaFetchOptions fetchOptions;

private:
    QString folder() const;

    platform::ui::MediaFetcher& fetcher_;
    core::LoggerRepository& logger_;
    QString folder_;
};

}  // namespace tandrell::chat::screens
