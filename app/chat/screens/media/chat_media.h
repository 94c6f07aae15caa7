#pragma once

#include "chat/engine/picked_file.h"
#include "chat/screens/attachments/preview_frame.h"
#include "chat/screens/voice/voice_player.h"

#include <QtCore/QString>

#include <memory>
#include <optional>

class QWidget;

namespace tandrell::chat::screens {

class VideoCache;

// The parts of the chat screens that play media through Qt Multimedia. They live in the media library
// ("media.so" beside the application library), loaded when the first of them is made, so that starting the
// program does not load Qt Multimedia and its sound and codec libraries; a program that links the chat
// screens itself has them linked in. Used from the UI thread.

// A voice-note player on the default output; throws VoicePlayerError when the media library is missing.
std::unique_ptr<VoicePlayer> makeMediaVoicePlayer();
// The full-screen video preview (attachments/video_preview.h); null when the media library is missing.
PreviewFrame* makeVideoPreview(QString url, std::optional<QString> localPath, PreviewServices services,
                               VideoCache* cache);
// The caption screen's large preview of `file` (a CaptionPreview, composer/caption_preview.h); null when the
// media library is missing. Given as a plain widget: the class's type information lives in the media
// library, and the application library must not need it.
QWidget* makeCaptionPreview(PickedFile file, QWidget* parent);

// The media library's entry point: `const ChatMediaParts* (*)()`.
inline constexpr const char* kChatMediaEntry = "tandrell_chat_media_parts";

struct ChatMediaParts {
    VoicePlayer* (*voicePlayer)();
    PreviewFrame* (*videoPreview)(QString url, std::optional<QString> localPath, PreviewServices services,
                                  VideoCache* cache);
    QWidget* (*captionPreview)(PickedFile file, QWidget* parent);
};

}  // namespace tandrell::chat::screens
