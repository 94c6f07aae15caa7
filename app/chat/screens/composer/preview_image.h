#pragma once

#include <QtCore/QSize>
#include <QtCore/QString>
#include <QtGui/QImage>

namespace tandrell::chat::screens {

// The largest size a previewed image is decoded at, and the decoder's allocation limit in megabytes.
inline constexpr QSize kPreviewImageBound{2560, 2560};
inline constexpr int kPreviewAllocationLimitMb = 256;

// Decodes a local image at most `bound` large, turned upright by its EXIF orientation, within the reader's
// allocation limit; a null image when it cannot be decoded.
QImage decodePreviewImage(const QString& path, QSize bound);

}  // namespace tandrell::chat::screens
