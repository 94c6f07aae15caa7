// The sampler over real connections: it picks the stream by kind and direction, and a stream that
// stops turns stale.
#include "platform/rtc/stats_sampler.h"
#include "platform/rtc/media_devices.h"
#include "platform/rtc/peer_connection.h"
#include "rtc_test_support.h"

#include <gtest/gtest.h>

namespace platform::rtc {
namespace {

using namespace testkit;
using Reason = BitrateSnapshot::Reason;

constexpr std::chrono::milliseconds kInterval{250};
// Four sampling intervals (1000 / 250), so one sample without progress falls well short of the
// stale period.
constexpr std::chrono::milliseconds kStaleAfter{1000};

// Audio flows one way only, from a to b. The tests count on this: a has an outbound audio stream
// but no video and nothing incoming to measure.
class Sampling : public ::testing::Test {
protected:
    PeerConnection a{loopbackConfiguration()};
    PeerConnection b{loopbackConfiguration()};
    // Held by the fixture so that a test can stop the source while both connections stay up.
    MediaTrackPtr tone = MediaDevices::testTone(440);

    void SetUp() override {
        trickle(a, b);
        a.addTrack(tone, {TransceiverDirection::SendOnly, {}});
        await(negotiate(a, b));
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test samples an
        // unconnected pair.
        ASSERT_TRUE(waitUntil([&] { return connected(a, b); }));
    }

    struct Recorder {
        std::unique_ptr<StatsSampler> sampler;
        std::vector<BitrateSnapshot> snapshots;
        // An empty match accepts any snapshot with that reason. The reason is compared first, so a
        // predicate that dereferences the rate runs only on snapshots of the reason asked for.
        bool saw(Reason reason, const std::function<bool(const BitrateSnapshot&)>& match = {}) const {
            return std::any_of(snapshots.begin(), snapshots.end(), [&](const BitrateSnapshot& s) {
                return s.reason == reason && (!match || match(s));
            });
        }
    };
    // The slot keeps the Recorder's raw address, so the Recorder lives on the heap: handing the
    // unique_ptr to the caller does not move it.
    std::unique_ptr<Recorder> record(PeerConnection& pc, MediaKind kind, StatsDirection direction) {
        auto r = std::make_unique<Recorder>();
        QualityThresholds thresholds;
        thresholds.staleAfter = kStaleAfter;
        // A recognisable value that the video case below looks for in its first snapshot.
        thresholds.noDataQuality = LinkQuality::Poor;
        r->sampler =
            std::make_unique<StatsSampler>(&pc, StatsSamplerOptions{kind, direction, kInterval, thresholds});
        // Connected before start(), so the first snapshot is recorded too; tests read it through
        // front().
        QObject::connect(r->sampler.get(), &StatsSampler::snapshot, r->sampler.get(),
                         [rec = r.get()](const BitrateSnapshot& s) { rec->snapshots.push_back(s); });
        r->sampler->start();
        return r;
    }
};

TEST_F(Sampling, MeasuresTheChosenStreamAndNothingElse) {
    auto sent = record(a, MediaKind::Audio, StatsDirection::Outbound);
    auto received = record(b, MediaKind::Audio, StatsDirection::Inbound);
    auto noVideo = record(a, MediaKind::Video, StatsDirection::Outbound);
    auto notReceiving = record(a, MediaKind::Audio, StatsDirection::Inbound);

    // Opus at 32 kbit/s (payload only, so a little below).
    auto opusRate = [](const BitrateSnapshot& s) {
        return *s.kbps() > 10 && *s.kbps() < 60;
    };
    ASSERT_TRUE(waitUntil([&] {
        return sent->saw(Reason::Measurement, opusRate) && received->saw(Reason::Measurement, opusRate);
    }));
    EXPECT_EQ(sent->snapshots.front().reason, Reason::InsufficientData);  // the first one has no history
    // No such stream: no data, and stale once the stale period has passed.
    ASSERT_TRUE(waitUntil([&] { return noVideo->saw(Reason::Stale); }));
    EXPECT_FALSE(noVideo->saw(Reason::Measurement));
    EXPECT_EQ(noVideo->snapshots.front().quality, LinkQuality::Poor);
    // Looser than the video check: a measurement of zero is accepted here, only a positive rate is
    // not.
    EXPECT_FALSE(
        notReceiving->saw(Reason::Measurement, [](const BitrateSnapshot& s) { return *s.bitrate > 0; }));
}

TEST_F(Sampling, AStreamThatStopsTurnsStaleAndAStoppedSamplerIsSilent) {
    auto received = record(b, MediaKind::Audio, StatsDirection::Inbound);
    // Data has to arrive first; otherwise the later stale snapshot could come from a stream that
    // never began.
    ASSERT_TRUE(waitUntil([&] { return received->saw(Reason::Measurement); }));
    tone->stop();
    ASSERT_TRUE(waitUntil([&] { return received->saw(Reason::Stale); }));

    received->sampler->stop();
    const size_t count = received->snapshots.size();
    auto other = record(b, MediaKind::Audio, StatsDirection::Inbound);  // keeps the loop turning
    // The second sampler acts as the clock: by its fourth snapshot at the same interval, a sampler
    // still running would have added to the count.
    ASSERT_TRUE(waitUntil([&] { return other->snapshots.size() >= 4; }));
    EXPECT_EQ(received->snapshots.size(), count);
}

TEST_F(Sampling, ReportsFailureOnceTheConnectionCloses) {
    auto sent = record(a, MediaKind::Audio, StatsDirection::Outbound);
    QStringList errors;
    QObject::connect(sent->sampler.get(), &StatsSampler::failed, sent->sampler.get(),
                     [&](const QString& e) { errors << e; });
    // A measurement before the close shows that the sampler was working until then.
    ASSERT_TRUE(waitUntil([&] { return sent->saw(Reason::Measurement); }));
    a.close();
    ASSERT_TRUE(waitUntil([&] { return !errors.isEmpty(); }));
    EXPECT_TRUE(sent->sampler->isRunning());  // it stays subscribed; the owner decides
}

}  // namespace
}  // namespace platform::rtc
