// A call's audio through a real sound server (a private PulseAudio of this test): the microphone recorded
// with pulsesrc and the far end played through autoaudiosink, as the product runs them.
#include "platform/rtc/media_devices.h"
#include "platform/rtc/peer_connection.h"
#include "rtc_test_support.h"
#include "testing/support/private_sound_server.h"

#include <gtest/gtest.h>

namespace platform::rtc {
namespace {

using namespace testkit;

RemoteTrack* firstAudio(PeerConnection& pc) {
    for (auto* t : pc.remoteTracks()) {
        if (t->kind() == MediaKind::Audio) {
            return t;
        }
    }
    return nullptr;
}

struct Case {
    const char* name;
    bool echoCancellation;
    bool farEndSends;
};

class SoundServerCall : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        if (!sound.available()) {
            GTEST_SKIP() << "no private sound server: " << sound.failure().toStdString();
        }
    }
    tandrell::testkit::PrivateSoundServer sound;
};

// The capture added to a running pipeline (which pulsesrc used to leave unnegotiated) and the playback sink
// made only when it starts (which used to hold the pipeline for a preroll that a silent far end never gives)
// must both let audio flow.
TEST_P(SoundServerCall, TheMicrophoneIsHeardAndTheFarEndPlays) {
    const Case c = GetParam();
    RtcConfiguration config = loopbackConfiguration();
    config.audioSink = QStringLiteral("autoaudiosink");
    PeerConnection client{config};
    PeerConnection agent{loopbackConfiguration()};
    trickle(client, agent);
    client.addTrack(MediaDevices::microphone(c.echoCancellation));
    if (c.farEndSends) {
        agent.addTrack(MediaDevices::testTone(880));
    }

    await(negotiate(client, agent, {.offerToReceiveAudio = true, .offerToReceiveVideo = false}));
    ASSERT_TRUE(waitUntil([&] {
        RemoteTrack* heard = firstAudio(agent);
        RemoteTrack* played = firstAudio(client);
        return heard && heard->audioLevelDb() > -60 &&
               (!c.farEndSends || (played && played->audioLevelDb() > -30));
    }));
}

INSTANTIATE_TEST_SUITE_P(Audio, SoundServerCall,
                         ::testing::Values(Case{"plain", false, true}, Case{"cancelled", true, true},
                                           Case{"cancelledSilentFarEnd", true, false}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace platform::rtc
