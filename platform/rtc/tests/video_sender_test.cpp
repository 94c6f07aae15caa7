// A send-only VP8 track between two in-process peers: sender parameters and track replacement seen
// by the receiver and by the statistics sampler.
#include "platform/rtc/media_devices.h"
#include "platform/rtc/peer_connection.h"
#include "platform/rtc/stats_sampler.h"
#include "rtc_test_support.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

namespace platform::rtc {
namespace {

using namespace testkit;

constexpr std::chrono::milliseconds kSampleInterval{500};
constexpr QSize kSourceSize{640, 480};
constexpr int kSourceRate = 30;

std::vector<RtpEncodingParameters> threeLayers(int topBitrate) {
    return {
        {.rid = "h",
         .active = true,
         .maxBitrate = topBitrate,
         .maxFramerate = 60,
         .scaleResolutionDownBy = 1.0},
        {.rid = "m", .active = false, .maxBitrate = 1'000'000, .scaleResolutionDownBy = 2.0},
        {.rid = "l", .active = false, .maxBitrate = 400'000, .scaleResolutionDownBy = 4.0},
    };
}

class VideoSender : public ::testing::Test {
protected:
    PeerConnection a{loopbackConfiguration()};
    PeerConnection b{loopbackConfiguration()};
    RtpSender* sender = nullptr;
    RemoteTrack* received = nullptr;
    std::unique_ptr<StatsSampler> sampler;
    std::vector<BitrateSnapshot> measurements;

    virtual std::vector<RtpEncodingParameters> encodings() const { return threeLayers(1'200'000); }

    void SetUp() override {
        trickle(a, b);
        // A moving zone plate keeps the encoder at its cap at the full frame rate, so the measured rate
        // follows the cap (noise no longer does: the encoder drops most of its frames to hold the cap).
        sender = a.addTrack(MediaDevices::testPattern(kSourceSize, kSourceRate,
                                                      QStringLiteral("zone-plate kx2=20 ky2=20 kt=1")),
                            {TransceiverDirection::SendOnly, encodings()});
        QObject::connect(&b, &PeerConnection::remoteTrackAdded, &b, [this](RemoteTrack* t) { received = t; });
        await(negotiate(a, b, {.offerToReceiveAudio = false, .offerToReceiveVideo = false}));
        ASSERT_TRUE(waitUntil([&] { return received && received->lastFrame().size() == kSourceSize; }));
        sampler = std::make_unique<StatsSampler>(
            &a, StatsSamplerOptions{MediaKind::Video, StatsDirection::Outbound, kSampleInterval, {}});
        QObject::connect(sampler.get(), &StatsSampler::snapshot, sampler.get(),
                         [this](const BitrateSnapshot& s) {
                             if (s.reason == BitrateSnapshot::Reason::Measurement) {
                                 measurements.push_back(s);
                             }
                         });
        sampler->start();
    }

    // Waits for a measurement, taken after this call, that satisfies the predicate.
    bool measured(const std::function<bool(double kbps)>& predicate) {
        const size_t from = measurements.size();
        return waitUntil([&] {
            for (size_t i = from; i < measurements.size(); ++i) {
                if (predicate(*measurements[i].kbps())) {
                    return true;
                }
            }
            return false;
        });
    }

    // Waits for a stretch of three sampler periods, begun after this call, over which the frames the
    // receiver decoded per second satisfy the predicate. One stretch can mislead on a busy machine (a
    // receiver that fell behind decodes its backlog in a burst), so later stretches count as well.
    bool receivedFrameRate(const std::function<bool(double fps)>& predicate) {
        quint64 frames = received->framesDecoded();
        size_t from = measurements.size();
        QElapsedTimer clock;
        clock.start();
        return waitUntil([&] {
            if (measurements.size() < from + 3) {
                return false;
            }
            const double fps = double(received->framesDecoded() - frames) * 1000.0 / double(clock.elapsed());
            if (predicate(fps)) {
                return true;
            }
            frames = received->framesDecoded();
            from = measurements.size();
            clock.restart();
            return false;
        });
    }

    // The top encoding capped, under MaintainFramerate with VP8 only, as the screen share sets it.
    static void capTop(RtpParameters& p, int bitrate, double scale, double framerate) {
        p.encodings[0].maxBitrate = bitrate;
        p.encodings[0].scaleResolutionDownBy = scale;
        p.encodings[0].maxFramerate = framerate;
        p.degradationPreference = DegradationPreference::MaintainFramerate;
        p.codecs = {{.name = "vp8", .kind = "vp8"}};
    }
};

TEST_F(VideoSender, ParameterChangesReachTheReceiverAndTheSampler) {
    EXPECT_EQ(a.transceivers()[0]->currentDirection(), TransceiverDirection::SendOnly);
    // Three named encodings: announced as simulcast layers, one SSRC each.
    ASSERT_TRUE(sender->isSimulcast());
    const QString sdp = a.localDescription()->sdp;
    EXPECT_TRUE(sdp.contains(QStringLiteral("a=simulcast:send h;m;l"))) << sdp.toStdString();
    for (const char* rid : {"h", "m", "l"}) {
        EXPECT_TRUE(sdp.contains(QStringLiteral("a=rid:%1 send").arg(QLatin1String(rid)))) << rid;
    }
    EXPECT_EQ(sender->ssrcs().size(), 3u);
    ASSERT_TRUE(measured([](double kbps) { return kbps > 700; }));
    EXPECT_TRUE(receivedFrameRate([](double fps) { return fps > 20.0; }));

    // Lower cap, half size, a third of the frame rate; the encodings keep their number.
    RtpParameters p = sender->parameters();
    ASSERT_EQ(p.encodings.size(), 3u);
    capTop(p, 150'000, 2.0, 10);
    await(sender->setParameters(p));
    EXPECT_EQ(sender->parameters(), p);

    EXPECT_TRUE(waitUntil([&] { return received->lastFrame().size() == QSize(320, 240); }));
    EXPECT_TRUE(measured([](double kbps) { return kbps < 300; }));
    EXPECT_TRUE(receivedFrameRate([](double fps) { return fps < 15.0; }));

    // Back up, and without giving up resolution for the cap.
    p.degradationPreference = DegradationPreference::Balanced;
    p.encodings[0].maxBitrate = 1'500'000;
    p.encodings[0].scaleResolutionDownBy = 1.0;
    p.encodings[0].maxFramerate = 60;
    await(sender->setParameters(p));
    EXPECT_TRUE(waitUntil([&] { return received->lastFrame().size() == kSourceSize; }));
    EXPECT_TRUE(measured([](double kbps) { return kbps > 700; }));
}

TEST_F(VideoSender, UnderMaintainFramerateACapTooLowForTheSizeGivesUpResolution) {
    RtpParameters p = sender->parameters();
    capTop(p, 150'000, 1.0, 30);
    await(sender->setParameters(p));
    const RtpSender::Applied fitted = sender->applied();
    EXPECT_LT(fitted.width, kSourceSize.width());
    EXPECT_GE(fitted.width, kSourceSize.width() / 2);
    EXPECT_NEAR(double(fitted.width) / fitted.height, 4.0 / 3.0, 0.02);
    EXPECT_EQ(fitted.framerate, 30);
    EXPECT_TRUE(
        waitUntil([&] { return received->lastFrame().size() == QSize(fitted.width, fitted.height); }));
    EXPECT_TRUE(measured([](double kbps) { return kbps < 200; }));

    // Balanced keeps the size under the same cap.
    p.degradationPreference = DegradationPreference::Balanced;
    await(sender->setParameters(p));
    EXPECT_EQ(sender->applied().width, kSourceSize.width());
    EXPECT_TRUE(waitUntil([&] { return received->lastFrame().size() == kSourceSize; }));
}

TEST_F(VideoSender, InactiveEncodingsSendNothingUntilReactivated) {
    ASSERT_TRUE(measured([](double kbps) { return kbps > 700; }));
    RtpParameters p = sender->parameters();
    for (auto& e : p.encodings) {
        e.active = false;
    }
    await(sender->setParameters(p));
    EXPECT_FALSE(sender->applied().sending);
    EXPECT_TRUE(measured([](double kbps) { return kbps < 1; }));

    p.encodings[1].active = true;  // the middle layer alone: half size
    await(sender->setParameters(p));
    EXPECT_TRUE(waitUntil([&] { return received->lastFrame().size() == QSize(320, 240); }));
}

TEST_F(VideoSender, ReplacingTheTrackSwapsTheSourceWithoutRenegotiation) {
    const QString offer = a.localDescription()->sdp;
    await(sender->replaceTrack(MediaDevices::testPattern({320, 180}, kSourceRate, QStringLiteral("ball"))));
    EXPECT_TRUE(waitUntil([&] { return received->lastFrame().size() == QSize(320, 180); }));
    EXPECT_EQ(a.localDescription()->sdp, offer);

    // No track: nothing is sent; a track again: frames again.
    await(sender->replaceTrack(nullptr));
    EXPECT_TRUE(measured([](double kbps) { return kbps < 1; }));
    auto track = MediaDevices::testPattern(kSourceSize, kSourceRate);
    await(sender->replaceTrack(track));
    EXPECT_TRUE(waitUntil([&] { return received->lastFrame().size() == kSourceSize; }));

    // A stopped track ends sending as well.
    track->stop();
    EXPECT_TRUE(measured([](double kbps) { return kbps < 1; }));
}

TEST_F(VideoSender, RefusesParametersItCannotCarry) {
    struct Case {
        const char* what;
        std::function<void(RtpParameters&)> change;
    } cases[] = {
        {"negative bit rate",
         [](RtpParameters& p) {
             p.encodings[0].maxBitrate = -1;
         }},
        {"zero frame rate",
         [](RtpParameters& p) {
             p.encodings[0].maxFramerate = 0;
         }},
        {"upscaling",
         [](RtpParameters& p) {
             p.encodings[0].scaleResolutionDownBy = 0.5;
         }},
        {"a codec we do not encode",
         [](RtpParameters& p) {
             p.codecs = {{.name = "H264"}};
         }},
    };
    const RtpParameters before = sender->parameters();
    for (const auto& c : cases) {
        RtpParameters p = before;
        c.change(p);
        EXPECT_THROW(await(sender->setParameters(p)), RtcError) << c.what;
        EXPECT_EQ(sender->parameters(), before) << c.what;
    }
    EXPECT_THROW(await(sender->replaceTrack(MediaDevices::testTone(440))), RtcError);
}

// Without rids: one encoder, the best active encoding, announced with its SSRC.
class SingleEncodingSender : public VideoSender {
protected:
    std::vector<RtpEncodingParameters> encodings() const override { return {{.maxBitrate = 1'200'000}}; }
};

TEST_F(SingleEncodingSender, FollowsItsParameters) {
    EXPECT_FALSE(sender->isSimulcast());
    EXPECT_TRUE(a.localDescription()->sdp.contains(QStringLiteral("a=ssrc:%1").arg(sender->ssrc())));
    ASSERT_TRUE(measured([](double kbps) { return kbps > 700; }));
    RtpParameters p = sender->parameters();
    p.encodings[0].maxBitrate = 150'000;
    p.encodings[0].scaleResolutionDownBy = 2.0;
    await(sender->setParameters(p));
    EXPECT_TRUE(waitUntil([&] { return received->lastFrame().size() == QSize(320, 240); }));
    EXPECT_TRUE(measured([](double kbps) { return kbps < 300; }));
}

}  // namespace
}  // namespace platform::rtc
