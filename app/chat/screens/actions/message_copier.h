#pragma once

#include "core/models/get_chat_messages_item.h"

#include <QCoro/QCoroTask>
#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <chrono>
#include <functional>
#include <optional>

namespace platform::ui {
class MediaFetcher;
}
namespace tandrell::core {
class LoggerRepository;
}

namespace tandrell::chat::screens {

using namespace std::chrono_literals;

// Where copying puts things; each returns whether the clipboard was written.
struct ClipboardSink {
    std::function<bool(const QString& text)> copyText;
    std::function<bool(const QByteArray& bytes, const QString& mimeType, const QString& name)> copyImageBytes;
    std::function<bool(const QString& path, const QString& name)> copyFile;

    // The system clipboard.
    static ClipboardSink system();
};

struct MediaCopyOptions {
    std::chrono::milliseconds timeLimit = 30s;
};

// Every character outside A-Z, a-z, 0-9, ".", "_" and "-" becomes "_".
QString sanitizedFileName(const QString& name);

// A local file of the attachment: the downloaded file, the local file, else its address (`url`, then
// `fileUrl`) fetched once into the media cache, in a folder per SHA-256 of the address, under the
// sanitised name. Only 2xx answers with a body count; a failure is logged as a warning and gives none.
QCoro::Task<std::optional<QString>> resolveMediaLocalPath(core::models::GetChatMessagesItemMedia attachment,
                                                          platform::ui::MediaFetcher& fetcher,
                                                          core::LoggerRepository& logger,
                                                          MediaCopyOptions options = {});

enum class CopyOutcome { nothing, textCopied, imageCopied, fileCopied, noLocalFile, notCopied };

// Copies the text, or the first attachment only (images as bytes, other files as files).
QCoro::Task<CopyOutcome> copyMessageContent(core::models::GetChatMessagesItem message, ClipboardSink sink,
                                            platform::ui::MediaFetcher& fetcher,
                                            core::LoggerRepository& logger, MediaCopyOptions options = {});

// The notice for an outcome; `messageCopied` is the text message's notice, looked up before the copy.
QString copyNotice(CopyOutcome outcome, const std::function<QString(const QString&)>& translate,
                   const QString& messageCopied);

}  // namespace tandrell::chat::screens
