#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <optional>

namespace tandrell::chat::screens {

// Saving pictures and videos into the user's Downloads folder. A save never replaces a file: the name is the
// time in milliseconds and the extension, with "-1", "-2"... added while that name is taken. The file is
// written beside its target and renamed into place, so a cut-off save never leaves a part under the name.
class MediaDownloads {
public:
    // The Downloads folder (an override when not empty, for tests); none when the system has none.
    static std::optional<QString> folder(const QString& override = {});

    // Writes `bytes` as a new file; throws std::runtime_error when it cannot.
    static QString save(const QString& folder, const QByteArray& bytes, const QString& extension);
    // Copies a file in the same way.
    static QString copy(const QString& folder, const QString& source, const QString& extension);

    // ".png", ".jpg", ".gif", ".webp", ".bmp" by the bytes' own format; ".jpg" when it is not known.
    static QString imageExtension(const QByteArray& bytes);
    // The file's extension with the dot, lower case; ".mp4" without one.
    static QString videoExtension(const QString& path);
};

}  // namespace tandrell::chat::screens
