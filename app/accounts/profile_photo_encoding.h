#pragma once

#include <QByteArray>
#include <QImage>

#include <optional>

namespace tandrell::accounts {

inline constexpr int kProfileJpegQuality = 92;

// A picture file's bytes decoded with the orientation it was stored with applied; a null image when they
// are not a picture.
QImage decodeOriented(const QByteArray& bytes);

// 8-bit RGBA bytes laid over white as RGB: a pixel of alpha 255 is copied, any other channel c becomes
// (c * a + 255 * (255 - a) + 127) / 255, the remainder dropped. None when the bytes do not hold
// width * height pixels or a side is not positive.
std::optional<QImage> flattenOverWhite(const QByteArray& rgba, int width, int height);

// The cropped picture as the JPEG that is uploaded: flattened over white, quality 92, in bytes of its own.
// None when the picture cannot be read as RGBA bytes or the writer gives nothing.
std::optional<QByteArray> encodeProfileJpeg(const QByteArray& rgba, int width, int height);
// The same from an image (any format; converted to RGBA first).
std::optional<QByteArray> encodeProfileJpeg(const QImage& image);

}  // namespace tandrell::accounts
