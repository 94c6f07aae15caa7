/*
 * Holds the media library's side of the factories: a constant table of functions that create the
 * media classes and return them as base class pointers, handed out by one exported function.
 */
#include "chat/screens/attachments/video_preview.h"
#include "chat/screens/composer/caption_preview.h"
#include "chat/screens/media/chat_media.h"
#include "chat/screens/voice/media_voice_player.h"

namespace tandrell::chat::screens {
namespace {

const ChatMediaParts kParts{
    [] { return static_cast<VoicePlayer*>(new MediaVoicePlayer); },
    [](QString url, std::optional<QString> localPath, PreviewServices services, VideoCache* cache) {
        return static_cast<PreviewFrame*>(
            new VideoPreview(std::move(url), std::move(localPath), std::move(services), nullptr, cache));
    },
    [](PickedFile file, QWidget* parent) {
        return static_cast<QWidget*>(new CaptionPreview(std::move(file), parent));
    },
};

}  // namespace
}  // namespace tandrell::chat::screens

// C linkage keeps the name unmangled, so it has to stay equal to the text in `kChatMediaEntry`.
extern "C" __attribute__((visibility("default"))) const tandrell::chat::screens::ChatMediaParts*
tandrell_chat_media_parts() {
    return &tandrell::chat::screens::kParts;
}
