#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QUrl>

namespace tandrell::chat::screens {

// The desktop-browser User-Agent the video and voice-note fetches send.
inline constexpr const char* kMediaUserAgent =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0.0.0 "
    "Safari/537.36";

// The lower-case hexadecimal SHA-256 of the address's UTF-8 text: the key of the media caches.
QString mediaCacheKey(const QString& url);
// The address for a log line: its server and the length of its path (which names the file); the query and
// fragment, which may carry signatures, are left out.
QString loggableUrl(const QString& url);
// The private temporary folder that holds the chat screens' caches and recordings.
QString mediaFolder();

}  // namespace tandrell::chat::screens
