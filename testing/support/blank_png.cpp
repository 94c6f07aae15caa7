/*
 * Builds a PNG in memory as signature, IHDR, one IDAT and IEND, with one helper framing each
 * chunk. A single zero row is fed to zlib once per line of the picture, and the compressed output
 * is gathered after each call.
 */
#include "testing/support/blank_png.h"

#include <QtCore/QtEndian>

#include <zlib.h>

#include <stdexcept>
#include <vector>

namespace tandrell::testkit {
namespace {

// The length counts only the data, while the CRC covers type and data together; both are stored
// big-endian. IEND has no data, so its length is 0 and its CRC covers just the four type bytes.
void chunk(QByteArray& png, const char* type, const QByteArray& data) {
    const quint32 length = qToBigEndian(quint32(data.size()));
    png.append(reinterpret_cast<const char*>(&length), 4);
    QByteArray body = QByteArray(type, 4) + data;
    png.append(body);
    const quint32 crc =
        qToBigEndian(quint32(crc32(0, reinterpret_cast<const Bytef*>(body.constData()), uInt(body.size()))));
    png.append(reinterpret_cast<const char*>(&crc), 4);
}

}  // namespace

QByteArray blankPng(QSize size) {
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    QByteArray header(13, '\0');
    qToBigEndian(quint32(size.width()), header.data());
    qToBigEndian(quint32(size.height()), header.data() + 4);
    header[8] = 8;  // bits per channel
    header[9] = 6;  // RGBA
    chunk(png, "IHDR", header);

    z_stream stream{};
    if (deflateInit(&stream, Z_BEST_COMPRESSION) != Z_OK)
        throw std::runtime_error("deflateInit failed");
    // Each row: the filter byte and the row's bytes, all zero.
    const std::vector<Bytef> row(std::size_t(size.width()) * 4 + 1, 0);
    std::vector<Bytef> out(1 << 20);
    QByteArray deflated;
    const auto drain = [&](int flush) {
        stream.next_out = out.data();
        stream.avail_out = uInt(out.size());
        const int result = deflate(&stream, flush);
        deflated.append(reinterpret_cast<const char*>(out.data()), qsizetype(out.size() - stream.avail_out));
        return result;
    };
    for (int y = 0; y < size.height(); ++y) {
        stream.next_in = const_cast<Bytef*>(row.data());
        stream.avail_in = uInt(row.size());
        while (stream.avail_in > 0) drain(Z_NO_FLUSH);
    }
    // Z_FINISH repeats until the stream ends, because what is left may need more than one 1 MiB
    // buffer.
    while (drain(Z_FINISH) != Z_STREAM_END) {
    }
    deflateEnd(&stream);
    chunk(png, "IDAT", deflated);
    chunk(png, "IEND", {});
    return png;
}

}  // namespace tandrell::testkit
