/*
 * Turns the bytes of a picked photo into an image small enough to crop, and the cropped image into
 * the JPEG that is uploaded. On the way in, the size is checked from the header before any pixel
 * is decoded. On the way out, the image overload converts to RGBA bytes and hands them to the byte
 * overload, which flattens them over white and encodes.
 */
#include "accounts/profile_photo_encoding.h"

#include <QBuffer>
#include <QImageReader>

#include <algorithm>

namespace tandrell::accounts {

// The cast comes before the multiplication because 2048 MiB in bytes no longer fits an int. A
// limit of 256 MiB gives 268435456 / 4 = 67108864 pixels, while 512 MiB would give 134217728 and
// is cut to 100000000.
qint64 profilePictureBound(bool decodesScaled, int allocationLimitMiB) {
    if (decodesScaled) {
        return kProfilePhotoMaxPixels;
    }
    return std::min(kProfilePhotoMaxPixels, static_cast<qint64>(allocationLimitMiB) * 1024 * 1024 / 4);
}

DecodedProfilePicture decodeProfilePicture(const QByteArray& bytes) {
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QSize full = reader.size();
    if (full.isValid()) {
        const bool decodesScaled = reader.supportsOption(QImageIOHandler::ScaledSize);
        const qint64 bound = profilePictureBound(decodesScaled, QImageReader::allocationLimit());
        if (static_cast<qint64>(full.width()) * full.height() > bound) {
            return {QImage(), bound};
        }
        // A 6000 x 4000 photo (24 million pixels, within the bound) is decoded straight to 2048 x
        // 1365.
        if (decodesScaled && std::max(full.width(), full.height()) > kProfilePhotoDecodeSide) {
            // Before the orientation is applied: the sides are the stored ones, the ratio is the same.
            reader.setScaledSize(
                full.scaled(kProfilePhotoDecodeSide, kProfilePhotoDecodeSide, Qt::KeepAspectRatio));
        }
    }
    QImage image = reader.read();
    // Catches what was decoded whole: formats without scaled decoding, and files whose size was
    // not known before the read.
    if (!image.isNull() && std::max(image.width(), image.height()) > kProfilePhotoDecodeSide) {
        image = image.scaled(kProfilePhotoDecodeSide, kProfilePhotoDecodeSide, Qt::KeepAspectRatio,
                             Qt::SmoothTransformation);
    }
    return {image, std::nullopt};
}

std::optional<QImage> flattenOverWhite(const QByteArray& rgba, int width, int height) {
    if (rgba.isEmpty() || width <= 0 || height <= 0 ||
        static_cast<qint64>(rgba.size()) != static_cast<qint64>(width) * height * 4) {
        return std::nullopt;
    }
    QImage rgb(width, height, QImage::Format_RGB888);
    const auto* source = reinterpret_cast<const uchar*>(rgba.constData());
    for (int y = 0; y < height; ++y) {
        // The row start is asked for each time because RGB888 lines are padded to four bytes: a
        // row of 3 pixels has 9 bytes of colour but takes 12.
        uchar* line = rgb.scanLine(y);
        const uchar* from = source + static_cast<qsizetype>(y) * width * 4;
        for (int x = 0; x < width; ++x, from += 4, line += 3) {
            const int alpha = from[3];
            if (alpha == 255) {
                line[0] = from[0];
                line[1] = from[1];
                line[2] = from[2];
                continue;
            }
            for (int channel = 0; channel < 3; ++channel) {
                // The 127 makes the division round to the nearest value: channel 100 at alpha 128
                // gives (12800 + 32385 + 127) / 255 = 177.
                line[channel] = static_cast<uchar>((from[channel] * alpha + 255 * (255 - alpha) + 127) / 255);
            }
        }
    }
    return rgb;
}

std::optional<QByteArray> encodeProfileJpeg(const QByteArray& rgba, int width, int height) {
    const std::optional<QImage> flat = flattenOverWhite(rgba, width, height);
    if (!flat) {
        return std::nullopt;
    }
    QByteArray encoded;
    QBuffer buffer(&encoded);
    buffer.open(QIODevice::WriteOnly);
    if (!flat->save(&buffer, "JPEG", kProfileJpegQuality) || encoded.isEmpty()) {
        return std::nullopt;
    }
    // A copy that owns its bytes, whatever the writer kept.
    return QByteArray(encoded.constData(), encoded.size());
}

std::optional<QByteArray> encodeProfileJpeg(const QImage& image) {
    if (image.isNull()) {
        return std::nullopt;
    }
    // This format keeps the bytes in R, G, B, A order on any platform and the colours not
    // multiplied by alpha, as flattenOverWhite expects.
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    const QByteArray bytes(reinterpret_cast<const char*>(rgba.constBits()), rgba.sizeInBytes());
    // Lines may be padded; the RGBA8888 lines of any width are not, as each pixel is four bytes.
    return encodeProfileJpeg(bytes, rgba.width(), rgba.height());
}

}  // namespace tandrell::accounts
