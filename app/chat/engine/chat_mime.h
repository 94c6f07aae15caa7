#pragma once

#include <QString>

#include <string>

namespace tandrell::chat {

inline constexpr const char* kUnknownMimeType = "application/octet-stream";

// The MIME type of a file by its extension alone; kUnknownMimeType when none is known.
std::string mimeTypeOfPath(const QString& path);
// "image", "video", "audio", "document" or "other".
std::string resolveFileType(const std::string& mimeType);
// The part of a path after its last separator: "/", and "\" on Windows too.
QString attachmentNameOf(const QString& path);

}  // namespace tandrell::chat
