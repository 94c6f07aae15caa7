/*
 * Derives a fixed-length key of 64 characters and a masked form for logs from a media address, and
 * asks the platform for the private folder. The functions share no state.
 */
#include "chat/screens/voice/media_request.h"

#include "core/logging/log_masking.h"
#include "platform/system/private_file.h"

#include <QtCore/QCryptographicHash>

namespace tandrell::chat::screens {

QString mediaCacheKey(const QString& url) {
    return QString::fromLatin1(QCryptographicHash::hash(url.toUtf8(), QCryptographicHash::Sha256).toHex());
}

QString loggableUrl(const QString& url) {
    return QString::fromStdString(core::maskedAddress(url));
}

QString mediaFolder() {
    return platform::system::privateTemporaryDirectory();
}

}  // namespace tandrell::chat::screens
