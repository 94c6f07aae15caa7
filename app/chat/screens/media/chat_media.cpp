/*
 * Makes the voice player and the two previews through a table of functions that `parts()` fetches
 * from the media library on first use. Each factory hands its arguments on to its entry in the
 * table. When the library is missing, the player's factory throws, while the preview factories
 * return null, which their callers have to check.
 */
#include "chat/screens/media/chat_media.h"

#include "platform/system/sibling_module.h"

#include <QtCore/QDebug>

namespace tandrell::chat::screens {
namespace {

const ChatMediaParts* parts() {
    // Initialised once per process. A failed lookup is kept as null as well, so the warning is
    // logged once and the library is not looked for again.
    static const ChatMediaParts* const loaded = [] {
        using Entry = const ChatMediaParts* (*)();
        const auto entry = reinterpret_cast<Entry>(
            platform::system::siblingModuleSymbol(reinterpret_cast<const void*>(&makeMediaVoicePlayer),
                                                  {QStringLiteral("media.so")}, kChatMediaEntry));
        if (entry == nullptr) {
            qWarning().noquote() << QStringLiteral("chat media: the media library media.so is missing");
            return static_cast<const ChatMediaParts*>(nullptr);
        }
        return entry();
    }();
    return loaded;
}

}  // namespace

std::unique_ptr<VoicePlayer> makeMediaVoicePlayer() {
    const ChatMediaParts* media = parts();
    if (media == nullptr) {
        throw VoicePlayerError("the media library is missing");
    }
    // The table returns a bare pointer; ownership is taken here.
    return std::unique_ptr<VoicePlayer>(media->voicePlayer());
}

PreviewFrame* makeVideoPreview(QString url, std::optional<QString> localPath, PreviewServices services,
                               VideoCache* cache) {
    const ChatMediaParts* media = parts();
    return media != nullptr
               ? media->videoPreview(std::move(url), std::move(localPath), std::move(services), cache)
               : nullptr;
}

QWidget* makeCaptionPreview(PickedFile file, QWidget* parent) {
    const ChatMediaParts* media = parts();
    return media != nullptr ? media->captionPreview(std::move(file), parent) : nullptr;
}

}  // namespace tandrell::chat::screens
