/*
 * Writes and reads length-prefixed protobuf frames. Encoding puts a varint length before the
 * serialised message; splitting walks the buffer prefix by prefix and hands out views into it, so
 * the caller must keep those bytes alive while it uses the frames. On a fault the frame list is
 * emptied, so no partial result gets out.
 */
#include "platform/realtime/frame_codec.h"

#include <google/protobuf/message_lite.h>

namespace platform::realtime {

namespace {

constexpr int kMaxVarintBytes = 5;  // frame lengths are 32-bit

// Writes seven bits per byte, lowest first, with the top bit set while more follow: 300 becomes
// 0xAC 0x02.
void appendVarint(QByteArray& out, quint64 value) {
    while (value >= 0x80) {
        out.append(static_cast<char>((value & 0x7F) | 0x80));
        value >>= 7;
    }
    out.append(static_cast<char>(value));
}

// Reads a varint at `pos`; returns the fault or None and advances `pos`.
FrameError readVarint(QByteArrayView bytes, qsizetype& pos, quint64& value) {
    value = 0;
    for (int shift = 0, i = 0; i < kMaxVarintBytes; ++i, shift += 7) {
        if (pos >= bytes.size()) {
            return FrameError::Truncated;
        }
        const auto byte = static_cast<quint8>(bytes[pos++]);
        value |= static_cast<quint64>(byte & 0x7F) << shift;
        if ((byte & 0x80) == 0) {
            return FrameError::None;
        }
    }
    // The fifth byte still asked for another, so the prefix is longer than a frame length may be.
    return FrameError::Malformed;
}

}  // namespace

const char* frameErrorText(FrameError error) {
    switch (error) {
        case FrameError::None:
            return "no error";
        case FrameError::Truncated:
            return "frame runs past the end of the message";
        case FrameError::Oversized:
            return "frame exceeds the size limit";
        case FrameError::Malformed:
            return "malformed frame";
        case FrameError::TooManyFrames:
            return "too many frames in one message";
    }
    return "unknown frame error";
}

void FrameCodec::append(QByteArray& out, const google::protobuf::MessageLite& message) {
    const std::size_t size = message.ByteSizeLong();
    appendVarint(out, size);
    const qsizetype start = out.size();
    out.resize(start + static_cast<qsizetype>(size));
    // Relies on the sizes cached by ByteSizeLong above, so the message must not change in between.
    message.SerializeWithCachedSizesToArray(reinterpret_cast<quint8*>(out.data() + start));
}

QByteArray FrameCodec::encode(const google::protobuf::MessageLite& message) {
    QByteArray out;
    append(out, message);
    return out;
}

FrameError FrameCodec::split(QByteArrayView bytes, qsizetype maxFrameSize,
                             std::vector<QByteArrayView>& frames, qsizetype maxFrames) {
    frames.clear();
    qsizetype pos = 0;
    while (pos < bytes.size()) {
        // Checked before the next frame is read, so exactly `maxFrames` frames are still accepted.
        if (static_cast<qsizetype>(frames.size()) >= maxFrames) {
            frames.clear();
            return FrameError::TooManyFrames;
        }
        quint64 length = 0;
        const FrameError error = readVarint(bytes, pos, length);
        if (error != FrameError::None) {
            frames.clear();
            return error;
        }
        if (length > static_cast<quint64>(maxFrameSize)) {
            frames.clear();
            return FrameError::Oversized;
        }
        // Compared with the bytes left rather than by adding to `pos`, which avoids overflow and
        // keeps the slice below in range. A zero length passes and gives an empty frame.
        if (length > static_cast<quint64>(bytes.size() - pos)) {
            frames.clear();
            return FrameError::Truncated;
        }
        frames.push_back(bytes.sliced(pos, static_cast<qsizetype>(length)));
        pos += static_cast<qsizetype>(length);
    }
    return FrameError::None;
}

}  // namespace platform::realtime
