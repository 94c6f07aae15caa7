#pragma once

#include <QtCore/QString>

namespace tandrell::chat::screens {

// The kind of a file by the MIME type its name's extension gives: how the composer previews it.
enum class FileKind { image, video, audio, document };
FileKind fileKindOf(const QString& path);

}  // namespace tandrell::chat::screens
