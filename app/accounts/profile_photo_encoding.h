#pragma once

#include <QByteArray>
#include <QImage>

#include <optional>

namespace tandrell::accounts {

inline constexpr int kProfileJpegQuality = 92;

// The crop works on at most this many pixels a side: a larger picture is decoded scaled down to it, so that
// an ordinary camera photo stays far below the decoded-image memory limit.
inline constexpr int kProfilePhotoDecodeSide = 2048;
// Pictures of more pixels than this are refused as too large. A format that cannot be decoded scaled down
// is decoded whole, and is then bound by the decoded-image memory limit instead (four bytes a pixel).
inline constexpr qint64 kProfilePhotoMaxPixels = 100'000'000;

struct DecodedProfilePicture {
    QImage image;  // null when the bytes gave no picture
    // Set when the picture was refused for its size: the bound it passed, in pixels.
    std::optional<qint64> tooLargeBeyond;
};

// A picture file's bytes decoded for the crop: the orientation it was stored with applied, scaled to fit
// kProfilePhotoDecodeSide.
DecodedProfilePicture decodeProfilePicture(const QByteArray& bytes);
// The largest picture, in pixels, that a format is decoded from: kProfilePhotoMaxPixels when it decodes
// scaled down, else what the memory limit of `allocationLimitMiB` holds.
qint64 profilePictureBound(bool decodesScaled, int allocationLimitMiB);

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
