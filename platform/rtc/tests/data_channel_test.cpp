// Data channels between two in-process peers.
#include "platform/rtc/media_devices.h"
#include "platform/rtc/peer_connection.h"
#include "rtc_test_support.h"

#include <gtest/gtest.h>

namespace platform::rtc {
namespace {

using namespace testkit;

// Joins two peers and opens one channel between them before the test body runs. The test creates
// the channel at a; b learns of it through dataChannelOpened. Both ends record the text they
// receive, and b's end also its state changes.
class DataChannels : public ::testing::Test {
protected:
    PeerConnection a{loopbackConfiguration()};
    PeerConnection b{loopbackConfiguration()};
    DataChannel* ours = nullptr;
    DataChannel* theirs = nullptr;
    QStringList atA;
    QStringList atB;
    std::vector<DataChannelState> statesAtB;

    void SetUp() override {
        trickle(a, b);
        // Created before negotiating, so that the first offer already covers data channels.
        ours = a.createDataChannel(QStringLiteral("JanusDataChannel"),
                                   {.protocol = QStringLiteral("janus-protocol")});
        QObject::connect(ours, &DataChannel::textMessage, ours, [this](const QString& t) { atA << t; });
        // The handlers are attached inside the signal, before control returns to the event loop,
        // so that early messages and state changes at b are recorded.
        QObject::connect(&b, &PeerConnection::dataChannelOpened, &b, [this](DataChannel* c) {
            theirs = c;
            QObject::connect(c, &DataChannel::textMessage, c, [this](const QString& t) { atB << t; });
            QObject::connect(c, &DataChannel::stateChanged, c,
                             [this](DataChannelState s) { statesAtB.push_back(s); });
        });
        await(negotiate(a, b));
        // Finished negotiation does not mean an open channel: the transport still has to connect,
        // and the two ends can open at different moments.
        ASSERT_TRUE(waitUntil([&] {
            return ours->state() == DataChannelState::Open && theirs &&
                   theirs->state() == DataChannelState::Open;
        }));
    }
};

TEST_F(DataChannels, CarryTextBothWaysInOrder) {
    EXPECT_EQ(theirs->label(), QStringLiteral("JanusDataChannel"));
    EXPECT_EQ(theirs->protocol(), QStringLiteral("janus-protocol"));
    QStringList sent;
    for (int i = 0; i < 50; ++i) {
        sent << QStringLiteral("{\"textroom\":\"message\",\"n\":%1,\"text\":\"héllo\"}").arg(i);
        // A completed send says nothing of arrival, hence the wait below. Comparing the whole
        // lists then checks order as well as content, and the accented letter checks the UTF-8
        // round trip.
        await(ours->send(sent.back()));
    }
    ASSERT_TRUE(waitUntil([&] { return atB.size() == sent.size(); }));
    EXPECT_EQ(atB, sent);

    await(theirs->send(QStringLiteral("back")));
    ASSERT_TRUE(waitUntil([&] { return !atA.isEmpty(); }));
    EXPECT_EQ(atA, QStringList{QStringLiteral("back")});
}

TEST_F(DataChannels, CarryBinary) {
    QByteArray got;
    QObject::connect(theirs, &DataChannel::binaryMessage, theirs, [&](const QByteArray& d) { got = d; });
    // The length is given because the data starts with a zero byte, which would otherwise end it
    // at once. The last two bytes are not valid UTF-8, so handling the payload as text would show.
    const QByteArray payload("\x00\x01\xfe\xff", 4);
    await(ours->sendBinary(payload));
    ASSERT_TRUE(waitUntil([&] { return !got.isEmpty(); }));
    EXPECT_EQ(got, payload);
}

TEST_F(DataChannels, ClosingEndsBothSidesAndRefusesFurtherSends) {
    ours->close();
    ASSERT_TRUE(waitUntil([&] { return ours->state() == DataChannelState::Closed; }));
    // The far end learns of the close over the connection, so it needs a wait of its own.
    ASSERT_TRUE(waitUntil([&] { return theirs->state() == DataChannelState::Closed; }));
    EXPECT_EQ(statesAtB.back(), DataChannelState::Closed);
    EXPECT_THROW(await(ours->send(QStringLiteral("late"))), RtcError);
}

TEST_F(DataChannels, ClosingTheConnectionClosesItsChannels) {
    std::vector<DataChannelState> statesAtA;
    QObject::connect(ours, &DataChannel::stateChanged, ours,
                     [&](DataChannelState s) { statesAtA.push_back(s); });
    a.close();
    // No wait here: closing the connection must have closed the channel by the time it returns.
    // The recorder was attached after the channel opened, so it holds exactly one change, straight
    // to Closed.
    EXPECT_EQ(ours->state(), DataChannelState::Closed);
    EXPECT_EQ(statesAtA, std::vector{DataChannelState::Closed});
    EXPECT_THROW(await(ours->send(QStringLiteral("late"))), RtcError);
}

}  // namespace
}  // namespace platform::rtc
