/*
 * Sorts a path into image, video or audio by the prefix of its MIME type; a type with another
 * prefix counts as a document.
 */
#include "chat/screens/composer/file_kind.h"

#include "chat/engine/chat_mime.h"

namespace tandrell::chat::screens {

FileKind fileKindOf(const QString& path) {
    const std::string type = mimeTypeOfPath(path);
    if (type.starts_with("image/")) {
        return FileKind::image;
    }
    if (type.starts_with("video/")) {
        return FileKind::video;
    }
    if (type.starts_with("audio/")) {
        return FileKind::audio;
    }
    return FileKind::document;
}

}  // namespace tandrell::chat::screens
