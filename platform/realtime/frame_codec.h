#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <vector>

namespace google::protobuf {
class MessageLite;
}

namespace platform::realtime {

// Why a WebSocket message could not be split into protocol frames.
enum class FrameError {
    None,
    Truncated,      // a length prefix or a frame runs past the end of the message
    Oversized,      // a frame longer than the allowed size
    Malformed,      // a length prefix that is not a valid varint, or bytes that do not parse
    TooManyFrames,  // more frames in one message than allowed (each, empty ones too, costs a decoded reply)
};

const char* frameErrorText(FrameError error);

// Frames of the protobuf encoding: each message is prefixed by its length as a varint, and one
// WebSocket message may carry several of them.
class FrameCodec {
public:
    // Servers cap messages well below this; a bigger frame means a broken or hostile peer.
    static constexpr qsizetype kDefaultMaxFrameSize = 16 * 1024 * 1024;
    // Servers batch a few replies into one message; a zero-length frame is one byte, so without a bound a
    // message of a few MiB would hold millions of them.
    static constexpr qsizetype kDefaultMaxFrames = 65536;

    static void append(QByteArray& out, const google::protobuf::MessageLite& message);
    static QByteArray encode(const google::protobuf::MessageLite& message);

    // Splits a message into frame bodies without parsing them; stops at the first fault.
    static FrameError split(QByteArrayView bytes, qsizetype maxFrameSize, std::vector<QByteArrayView>& frames,
                            qsizetype maxFrames = kDefaultMaxFrames);

    // Splits and parses every frame as M. On a fault, `messages` holds nothing.
    template <class M>
    static FrameError decode(QByteArrayView bytes, std::vector<M>& messages,
                             qsizetype maxFrameSize = kDefaultMaxFrameSize,
                             qsizetype maxFrames = kDefaultMaxFrames) {
        messages.clear();
        std::vector<QByteArrayView> frames;
        const FrameError error = split(bytes, maxFrameSize, frames, maxFrames);
        if (error != FrameError::None) {
            return error;
        }
        messages.resize(frames.size());
        for (std::size_t i = 0; i < frames.size(); ++i) {
            if (!messages[i].ParseFromArray(frames[i].data(), static_cast<int>(frames[i].size()))) {
                messages.clear();
                return FrameError::Malformed;
            }
        }
        return FrameError::None;
    }
};

}  // namespace platform::realtime
