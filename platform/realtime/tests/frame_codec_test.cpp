/*
 * Checks how FrameCodec cuts one WebSocket message into length-prefixed protobuf replies. Messages
 * built with append and encode go in whole, cut, oversized, flooded with empty frames or randomly
 * mutated. Throughout, decoding is held to be all or nothing: it yields every reply in order, or
 * an error and an empty vector.
 */
#include "platform/realtime/frame_codec.h"
#include "client_protocol.pb.h"
#include "platform/realtime/protocol_fwd.h"

#include <gtest/gtest.h>

#include <random>

namespace platform::realtime {
namespace {

proto::Reply publicationReply(const std::string& channel, const std::string& data, quint64 offset) {
    proto::Reply reply;
    reply.mutable_push()->set_channel(channel);
    reply.mutable_push()->mutable_pub()->set_data(data);
    reply.mutable_push()->mutable_pub()->set_offset(offset);
    return reply;
}

// A message as servers send them: a reply, a ping and a few pushes in one WebSocket message.
QByteArray realMessage() {
    QByteArray bytes;
    proto::Reply connect;
    connect.set_id(1);
    connect.mutable_connect()->set_client("c-1");
    connect.mutable_connect()->set_ping(25);
    connect.mutable_connect()->set_pong(true);
    FrameCodec::append(bytes, connect);
    // An empty reply serializes to no bytes, so its whole frame is a single zero: the length
    // prefix.
    FrameCodec::append(bytes, proto::Reply());
    FrameCodec::append(bytes, publicationReply("chat:7", R"({"event":"typing"})", 3));
    proto::Reply join;
    join.mutable_push()->set_channel("chat:7");
    join.mutable_push()->mutable_join()->mutable_info()->set_chan_info(R"({"userId":5})");
    FrameCodec::append(bytes, join);
    // A varint byte carries seven bits, so a length above 127 needs a second one; the 300 bytes of
    // data force that.
    FrameCodec::append(bytes, publicationReply("chat:7", std::string(300, 'x'), 4));  // two-byte length
    return bytes;
}

TEST(FrameCodecTest, SplitsSeveralFramesOfOneMessageInOrder) {
    std::vector<proto::Reply> replies;
    ASSERT_EQ(FrameCodec::decode(realMessage(), replies), FrameError::None);
    ASSERT_EQ(replies.size(), 5u);
    EXPECT_EQ(replies[0].connect().client(), "c-1");
    EXPECT_EQ(replies[1].ByteSizeLong(), 0u);  // a server ping is an empty reply
    EXPECT_EQ(replies[2].push().pub().offset(), 3u);
    EXPECT_EQ(replies[3].push().join().info().chan_info(), R"({"userId":5})");
    EXPECT_EQ(replies[4].push().pub().data().size(), 300u);
}

// Found by fuzzing: 8 MiB of zeros are 8,388,608 empty frames, each a decoded reply (and a pong to send).
TEST(FrameCodecTest, FramesPerMessageAreBounded) {
    // Every zero byte is a complete frame of length 0, so a message of `limit` zeros holds exactly
    // `limit` frames.
    const qsizetype limit = FrameCodec::kDefaultMaxFrames;
    struct Case {
        const char* name;
        QByteArray bytes;
        FrameError expected;
        std::size_t frames;
    };
    const Case cases[] = {
        {"empty frames up to the limit", QByteArray(limit, '\0'), FrameError::None, std::size_t(limit)},
        {"one empty frame more", QByteArray(limit + 1, '\0'), FrameError::TooManyFrames, 0},
        {"8 MiB of zeros", QByteArray(8 * 1024 * 1024, '\0'), FrameError::TooManyFrames, 0},
        {"a real message after the limit's worth of pings", QByteArray(limit, '\0') + realMessage(),
         FrameError::TooManyFrames, 0},
    };
    for (const Case& c : cases) {
        std::vector<proto::Reply> replies;
        EXPECT_EQ(FrameCodec::decode(c.bytes, replies), c.expected) << c.name;
        // Frames that came before the limit was passed are not handed out either: the count is 0,
        // not `limit`.
        EXPECT_EQ(replies.size(), c.frames) << c.name;
        std::vector<QByteArrayView> frames;
        // split must stop at the same bound by itself, as it only finds the frame borders and
        // parses nothing.
        EXPECT_EQ(FrameCodec::split(c.bytes, FrameCodec::kDefaultMaxFrameSize, frames), c.expected) << c.name;
    }
    std::vector<proto::Reply> replies;
    EXPECT_EQ(FrameCodec::decode(realMessage(), replies, FrameCodec::kDefaultMaxFrameSize, 4),
              FrameError::TooManyFrames)
        << "five frames against a limit of four";
}

TEST(FrameCodecTest, EmptyMessageHoldsNoFrames) {
    std::vector<proto::Reply> replies;
    EXPECT_EQ(FrameCodec::decode(QByteArray(), replies), FrameError::None);
    EXPECT_TRUE(replies.empty());
}

TEST(FrameCodecTest, RejectsBrokenFrames) {
    // This frame is short enough for a one-byte prefix, so its body is good.size() - 1 bytes long
    // and a limit of good.size() - 2 is exactly one byte too small.
    const QByteArray good = FrameCodec::encode(publicationReply("c", "data", 1));
    struct Case {
        const char* name;
        QByteArray bytes;
        qsizetype limit;
        FrameError expected;
    };
    // A byte with its top bit set announces another varint byte, so 0x80 alone is a cut prefix.
    // Five bytes ending in 0x0f still fit 32 bits and spell 4294967295, which is Oversized rather
    // than Malformed although no body follows.
    const Case cases[] = {
        {"length past the end", good.left(good.size() - 1), 1024, FrameError::Truncated},
        {"good frame then a cut one", good + good.left(3), 1024, FrameError::Truncated},
        {"length prefix cut", QByteArray("\x80", 1), 1024, FrameError::Truncated},
        {"varint longer than 32 bits", QByteArray("\xff\xff\xff\xff\xff\x01", 6), 1024,
         FrameError::Malformed},
        {"frame over the limit", good, good.size() - 2, FrameError::Oversized},
        {"huge length", QByteArray("\xff\xff\xff\xff\x0f", 5), FrameCodec::kDefaultMaxFrameSize,
         FrameError::Oversized},
        {"bytes that are no message", QByteArray("\x03\xff\xff\xff", 4), 1024, FrameError::Malformed},
    };
    for (const Case& c : cases) {
        std::vector<proto::Reply> replies;
        EXPECT_EQ(FrameCodec::decode(c.bytes, replies, c.limit), c.expected) << c.name;
        // In the second case the first frame is intact, yet it must not be delivered once the next
        // one proves cut.
        EXPECT_TRUE(replies.empty()) << c.name;
    }
}

// Mutated real frames must decode or fail cleanly, never crash or read out of bounds (run under
// the sanitizers too).
TEST(FrameCodecTest, SurvivesMutatedRealFrames) {
    const QByteArray seed = realMessage();
    // The fixed seed repeats the same mutations on each run, so a failing round can be reproduced.
    std::mt19937 random(20261215);
    std::uniform_int_distribution<int> byte(0, 255);
    int decoded = 0;
    int rejected = 0;
    for (int round = 0; round < 20000; ++round) {
        QByteArray bytes = seed;
        const int edits = 1 + static_cast<int>(random() % 4);
        for (int e = 0; e < edits; ++e) {
            const auto at = static_cast<qsizetype>(random() % static_cast<quint32>(bytes.size()));
            switch (random() % 4) {
                case 0:
                    bytes[at] = static_cast<char>(byte(random));
                    break;
                case 1:
                    bytes.truncate(at);
                    break;
                case 2:
                    bytes.insert(at, static_cast<char>(byte(random)));
                    break;
                default:
                    bytes[at] = static_cast<char>(bytes[at] ^ (1 << (random() % 8)));
                    break;
            }
            // Truncating at 0 leaves nothing to edit, and the next edit would take a remainder by
            // zero. The empty message is still decoded below and counts as a success without
            // frames.
            if (bytes.isEmpty()) {
                break;
            }
        }
        std::vector<proto::Reply> replies;
        const FrameError error = FrameCodec::decode(bytes, replies, 4096);
        if (error == FrameError::None) {
            ++decoded;
            std::size_t total = 0;
            for (const auto& reply : replies) {
                total += reply.ByteSizeLong();
            }
            // The replies together may not be larger than the message they came from, which would
            // mean that decoding had made up data or read past a frame.
            EXPECT_LE(total, static_cast<std::size_t>(bytes.size()));
        } else {
            ++rejected;
            EXPECT_TRUE(replies.empty());
        }
    }
    // Both outcomes must actually be exercised for the run to mean anything.
    EXPECT_GT(decoded, 0);
    EXPECT_GT(rejected, 0);
}

}  // namespace
}  // namespace platform::realtime
