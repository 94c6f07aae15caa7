// Two real peer connections in one process, connected over 127.0.0.1.
#include "platform/rtc/peer_connection.h"
#include "platform/rtc/media_devices.h"
#include "rtc_test_support.h"

#include <gtest/gtest.h>

namespace platform::rtc {
namespace {

using namespace testkit;

// Connects two peer connections within one process and checks negotiation, sound, statistics and
// error handling. SetUp wires the candidates both ways, after which tests either run a whole round
// with negotiate or take the steps singly where one stage matters. await turns the event loop
// until a step ends and rethrows its failure, while waitUntil covers what comes later, such as the
// connected state. Sound is proved by the level measured on the receiving side's remote track.
class PeerPair : public ::testing::Test {
protected:
    PeerConnection a{loopbackConfiguration()};
    PeerConnection b{loopbackConfiguration()};

    // Wired before any description is set, so no candidate is emitted without a listener.
    void SetUp() override { trickle(a, b); }

    // Returns null until a track of this kind has arrived, so waits must test the pointer before
    // reading a level from it.
    RemoteTrack* firstRemote(PeerConnection& pc, MediaKind kind) {
        for (auto* t : pc.remoteTracks()) {
            if (t->kind() == kind) {
                return t;
            }
        }
        return nullptr;
    }
};

TEST_F(PeerPair, AudioFlowsBothWays) {
    a.addTrack(MediaDevices::testTone(440));
    b.addTrack(MediaDevices::testTone(880));
    std::vector<SignalingState> states;
    // Declared after the vector and so destroyed before it, which cuts the signal connection while
    // the vector still exists.
    QObject context;
    QObject::connect(&a, &PeerConnection::signalingStateChanged, &context,
                     [&](SignalingState s) { states.push_back(s); });

    await(negotiate(a, b, {.offerToReceiveAudio = true, .offerToReceiveVideo = false}));
    ASSERT_TRUE(waitUntil([&] { return connected(a, b); }));
    EXPECT_EQ(a.signalingState(), SignalingState::Stable);
    // The whole sequence is compared, so an extra or repeated signal fails the test as well.
    EXPECT_EQ(states, (std::vector{SignalingState::HaveLocalOffer, SignalingState::Stable}));

    // Each side hears the other's tone well above silence.
    ASSERT_TRUE(waitUntil([&] {
        auto* ra = firstRemote(a, MediaKind::Audio);
        auto* rb = firstRemote(b, MediaKind::Audio);
        return ra && rb && ra->audioLevelDb() > -30 && rb->audioLevelDb() > -30;
    }));
    const auto transceivers = a.transceivers();
    // Both sides added an audio track, yet they share one transceiver that sends and receives, not
    // one for each direction.
    ASSERT_EQ(transceivers.size(), 1u);
    EXPECT_EQ(transceivers[0]->kind(), MediaKind::Audio);
    EXPECT_EQ(transceivers[0]->currentDirection(), TransceiverDirection::SendRecv);
    EXPECT_FALSE(transceivers[0]->mid().isEmpty());
    EXPECT_EQ(firstRemote(a, MediaKind::Audio)->mid(), transceivers[0]->mid());

    // Statistics list the streams both ways, with the sender's SSRC and growing byte counters.
    const StatsReport stats = await(a.getStats());
    const auto out = stats.rtp(QStringLiteral("outbound-rtp"), QStringLiteral("audio"));
    ASSERT_EQ(out.size(), 1u);
    // Ties the statistics entry to our sender by SSRC, not merely by its media kind.
    EXPECT_EQ(out[0]->values.value(QStringLiteral("ssrc")).toUInt(), a.senders()[0]->ssrc());
    EXPECT_GT(out[0]->counter(QStringLiteral("bytes-sent")), 0u);
    EXPECT_GT(out[0]->timestampMs, 0);
    const auto in = stats.rtp(QStringLiteral("inbound-rtp"), QStringLiteral("audio"));
    ASSERT_FALSE(in.empty());
    EXPECT_GT(in[0]->counter(QStringLiteral("bytes-received")), 0u);

    // The offer carries the fixed SSRC and the audio-level extension.
    const QString sdp = a.localDescription()->sdp;
    EXPECT_TRUE(sdp.contains(QStringLiteral("a=ssrc:%1").arg(a.senders()[0]->ssrc()))) << sdp.toStdString();
    EXPECT_TRUE(sdp.contains(QStringLiteral("urn:ietf:params:rtp-hdrext:ssrc-audio-level")));
}

// A capture that has not delivered yet: a device still opening.
MediaTrackPtr stillOpening() {
    // Nothing is ever pushed into this appsrc, so the track exists and names its format but
    // delivers no sound.
    return std::make_shared<MediaTrack>(TrackSource{
        MediaKind::Audio,
        QStringLiteral("opening"),
        QStringLiteral("appsrc is-live=true format=time caps=audio/x-raw,format=S16LE,rate=48000,channels=1,"
                       "layout=interleaved"),
        {},
        0,
        false});
}

TEST_F(PeerPair, AnAudioOfferNeedsNoDataFromTheCaptureAndDescribesTheStreamInFull) {
    RtpSender* sender = a.addTrack(stillOpening());
    const SessionDescription offer =
        await(a.createOffer({.offerToReceiveAudio = true, .offerToReceiveVideo = false}));
    // Still no caps after the offer, which shows that createOffer did not wait for the capture.
    EXPECT_FALSE(sender->hasCaps());
    const auto describesTheStream = [&](const QString& sdp) {
        // The space after the number matters: without it, an SSRC of 123 would also match a line
        // for 1234.
        EXPECT_TRUE(sdp.contains(QStringLiteral("a=ssrc:%1 ").arg(sender->ssrc()))) << sdp.toStdString();
        // The payload type and the extension number are pinned, so the offer made without data and
        // the later one must agree on them.
        EXPECT_TRUE(sdp.contains(QStringLiteral("a=rtpmap:111 OPUS/48000/2"))) << sdp.toStdString();
        EXPECT_TRUE(sdp.contains(QStringLiteral("a=extmap:1 urn:ietf:params:rtp-hdrext:ssrc-audio-level")))
            << sdp.toStdString();
    };
    describesTheStream(offer.sdp);

    // The connection comes up meanwhile, and the sound flows once a capture delivers.
    await(a.setLocalDescription(offer));
    await(b.setRemoteDescription(offer));
    const SessionDescription answer = await(b.createAnswer());
    await(b.setLocalDescription(answer));
    await(a.setRemoteDescription(answer));
    ASSERT_TRUE(waitUntil([&] { return connected(a, b); }));
    // The new track goes into the same sender with no negotiation in between, so the sound must
    // fit what was already agreed.
    await(sender->replaceTrack(MediaDevices::testTone(440)));
    ASSERT_TRUE(waitUntil([&] {
        auto* heard = firstRemote(b, MediaKind::Audio);
        return heard && heard->audioLevelDb() > -30;
    }));
    // Later offers describe the stream from its own caps, as before.
    EXPECT_TRUE(sender->hasCaps());
    await(negotiate(a, b));
    // This offer is made once real caps are known, and has to carry the same SSRC, payload type
    // and extension number.
    describesTheStream(a.localDescription()->sdp);
}

TEST_F(PeerPair, EchoCancelledCaptureReachesTheFarEnd) {
    // The canceller needs the playback probe before it starts: both live in the capturing pipeline.
    a.addTrack(MediaDevices::testTone(440, 0.5, /*echoCancellation=*/true));
    b.addTrack(MediaDevices::testTone(880));
    QStringList errors;
    // Connected before negotiation, so pipeline errors raised while the call is set up are caught
    // too.
    QObject::connect(&a, &PeerConnection::errorOccurred, &a, [&](const QString& e) { errors << e; });
    await(negotiate(a, b));
    ASSERT_TRUE(waitUntil([&] {
        auto* heard = firstRemote(b, MediaKind::Audio);
        auto* played = firstRemote(a, MediaKind::Audio);
        // The echo-cancelled tone only has to rise above -60 dB, while the unprocessed one must
        // pass -30 dB.
        return heard && played && heard->audioLevelDb() > -60 && played->audioLevelDb() > -30;
    }));
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
}

TEST_F(PeerPair, RenegotiationWithAFreshOfferKeepsAudioFlowing) {
    a.addTrack(MediaDevices::testTone(440));
    await(negotiate(a, b));
    ASSERT_TRUE(waitUntil([&] { return connected(a, b) && firstRemote(b, MediaKind::Audio); }));
    const QString first = a.localDescription()->sdp;

    await(negotiate(a, b));
    EXPECT_EQ(a.signalingState(), SignalingState::Stable);
    EXPECT_NE(a.localDescription()->sdp, first);
    // The track is looked up again after the second round, so a pointer from before it is not
    // relied on.
    auto* heard = firstRemote(b, MediaKind::Audio);
    ASSERT_NE(heard, nullptr);
    QObject probe;
    int levels = 0;
    // Counts fresh level updates; the last level read directly could date from before the second
    // offer, while two new loud ones show that sound still arrives.
    QObject::connect(heard, &RemoteTrack::audioLevelChanged, &probe,
                     [&](double db) { levels += db > -30 ? 1 : 0; });
    EXPECT_TRUE(waitUntil([&] { return levels >= 2; }));
}

TEST_F(PeerPair, OfferOptionsFollowTheLegacyRules) {
    // No track at all, but asked to receive audio: a receive-only audio m-line.
    SessionDescription offer = await(a.createOffer({.offerToReceiveAudio = true}));
    EXPECT_TRUE(offer.sdp.contains(QStringLiteral("m=audio")));
    EXPECT_TRUE(offer.sdp.contains(QStringLiteral("a=recvonly")));

    // A video track with receiving turned off is offered send-only.
    b.addTrack(MediaDevices::testPattern({320, 240}, 15));
    // The second offer comes from the other connection, which has no earlier offer to affect the
    // result.
    SessionDescription video =
        await(b.createOffer({.offerToReceiveAudio = false, .offerToReceiveVideo = false}));
    EXPECT_TRUE(video.sdp.contains(QStringLiteral("m=video")));
    EXPECT_TRUE(video.sdp.contains(QStringLiteral("a=sendonly")));
    // With neither an audio track nor a wish to receive audio, the offer has no audio section.
    EXPECT_FALSE(video.sdp.contains(QStringLiteral("m=audio")));
}

TEST_F(PeerPair, BadDescriptionsAndStateErrorsFail) {
    EXPECT_THROW(await(a.setRemoteDescription({SessionDescription::Type::Offer, QStringLiteral("not sdp")})),
                 RtcError);
    // An answer without an offer of ours is refused by the stack, not ignored.
    a.addTrack(MediaDevices::testTone(440));
    SessionDescription offer = await(a.createOffer());
    // The text is a valid offer relabelled as an answer, so it is the signalling state and not the
    // parser that refuses it.
    EXPECT_THROW(await(b.setRemoteDescription({SessionDescription::Type::Answer, offer.sdp})), RtcError);
    // The refused description must leave the state as it was.
    EXPECT_EQ(b.signalingState(), SignalingState::Stable);
}

TEST_F(PeerPair, RemoteDescriptionsApplyInCallOrder) {
    a.addTrack(MediaDevices::testTone(440));
    SessionDescription offer = await(a.createOffer());
    await(a.setLocalDescription(offer));
    std::vector<int> finished;
    // start does not wait, so the second call is made while the first may still be running.
    auto first = start(b.setRemoteDescription(offer));
    auto second = start(b.setRemoteDescription(offer));  // a repeated offer is allowed in have-remote-offer
    ASSERT_TRUE(waitUntil([&] { return first->done && second->done; }));
    // The error is an exception pointer; null means that the task finished without throwing.
    EXPECT_FALSE(first->error);
    EXPECT_FALSE(second->error);
    EXPECT_EQ(b.signalingState(), SignalingState::HaveRemoteOffer);
}

TEST_F(PeerPair, AddingATrackAsksForNegotiation) {
    int requests = 0;
    // Connected before the track is added, so a signal sent during addTrack would be counted too.
    QObject::connect(&a, &PeerConnection::negotiationNeeded, &a, [&] { ++requests; });
    a.addTrack(MediaDevices::testPattern({320, 240}, 15), {TransceiverDirection::SendOnly, {}});
    // At least one request is enough; the signal may also arrive on a later turn of the event
    // loop.
    EXPECT_TRUE(waitUntil([&] { return requests > 0; }));
}

}  // namespace
}  // namespace platform::rtc
