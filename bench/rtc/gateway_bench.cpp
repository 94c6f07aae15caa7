// Media figures against the real gateway, in a private network:
//  - time from the first join request of the audio room to the agent's audio arriving here;
//  - CPU time of this process per second of screen share (capture, encode, send) at 1280x720 and
//    1920x1080, 30 frames per second, for each bit-rate tier of the adaptive screen share.
//
// rtc_gateway_bench [--runs N] [--seconds S]     (root: it makes a network namespace)

#include "agent_peer.h"
#include "gateway_media_support.h"
#include "janus_gateway.h"
#include "platform/gateway/gateway_client.h"
#include "platform/gateway/gateway_session.h"
#include "platform/rtc/media_devices.h"
#include "platform/rtc/stats_sampler.h"
#include "testing/support/thread_cpu.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QUuid>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <numeric>

namespace {

using namespace platform::rtc;
using namespace platform::rtc::testkit;
using tandrell::testkit::AgentPeer;
using tandrell::testkit::JanusGateway;

// Drives a real gateway through one client session and prints two tables of figures. joinToAudio()
// repeats a full join of an audio room where an agent is already sending a tone, and times each
// until that tone is heard. screenShareCpu() publishes one test video per picture size and steps
// it through the tiers, comparing counters read before and after a window. Waiting is done by
// running the event loop, since the sampler's results arrive as signals. main() enters the private
// network first, then starts the gateway and runs both parts on the same session.
constexpr int kDefaultRuns = 5;
constexpr int kDefaultSeconds = 5;
constexpr std::chrono::milliseconds kSettle{2000};  // after a tier change, before measuring
// With the default window of 5 s, about five bit-rate samples go into a tier's mean.
constexpr std::chrono::milliseconds kSampleInterval{1000};

struct Tier {
    const char* name;
    // In bits per second; the table divides it by 1000, so 3'500'000 is shown as 3500 kbps.
    int cap;
    int framerate;
};
// The adaptive screen share's tiers; the capture runs at 30 frames per second, so higher caps on
// the frame rate change nothing.
constexpr Tier kTiers[] = {
    {"t1Ultra", 3'500'000, 60}, {"t2High", 2'500'000, 60}, {"t3HighMid", 1'800'000, 60},
    {"t4Mid", 1'200'000, 60},   {"t5MidLow", 800'000, 60}, {"t6Low", 600'000, 50},
    {"t7LowMid", 400'000, 40},  {"t8Poor", 250'000, 30},   {"t9VPoor", 150'000, 24},
    {"t10Min", 80'000, 15},
};

std::string uuid() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
}

// User and system time of the whole process, all threads together. 2 s and 500000 us make 2.5.
double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) {
        return double(t.tv_sec) + double(t.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// CPU seconds so far of this process's threads whose name starts with the prefix.
double threadCpuSeconds(const std::string& prefix) {
    // Threads that share the prefix are added up; with no match the result is 0.
    double seconds = 0;
    for (const auto& [name, used] : tandrell::testkit::threadCpuSeconds()) {
        if (name.starts_with(prefix)) {
            seconds += used;
        }
    }
    return seconds;
}

// Runs events for the given time instead of sleeping, so timers and signals keep working
// meanwhile.
void runEventLoopFor(std::chrono::milliseconds duration) {
    QEventLoop loop;
    QTimer::singleShot(duration, &loop, &QEventLoop::quit);
    loop.exec();
}

void joinToAudio(JanusGateway& janus, platform::gateway::GatewaySession* session, int runs) {
    AgentPeer agent;
    agent.connect(janus.url(), janus.token());
    const std::string room = uuid();
    const std::string pin = "4821";
    agent.createRoom("audiobridge", room, pin, {{"sampling_rate", 48000}});
    // The agent is in the room before the first run, so the runs do not include its own join.
    agent.joinAudioRoom(room, pin, "Agent", 880);

    std::vector<double> millis;
    for (int run = 0; run < runs; ++run) {
        // Started before the attach, so setting up the handle and its peer connection is part of
        // the figure.
        QElapsedTimer clock;
        clock.start();
        MediaHandle audio(await(session->attach(QString::fromLatin1(JanusGateway::kAudioBridge))));
        // Added before publish(), so that the offer made there already contains the sending track.
        audio.pc->addTrack(MediaDevices::testTone(440));
        await(audio.handle->send(
            {{"request", "join"}, {"room", room}, {"group", "client"}, {"pin", pin}, {"display", "Bench"}}));
        await(audio.publish({{"request", "configure"}},
                            {.offerToReceiveAudio = true, .offerToReceiveVideo = false}));
        // A remote track alone is not enough: its level must rise above -30 dB, so a silent track
        // does not count as audio.
        const bool flowing = waitUntil([&] {
            const auto tracks = audio.pc->remoteTracks();
            return !tracks.empty() && tracks[0]->audioLevelDb() > -30;
        });
        millis.push_back(double(clock.nsecsElapsed()) / 1e6);
        std::printf("join run %d: %s after %.1f ms\n", run + 1, flowing ? "audio flowing" : "NO AUDIO",
                    millis.back());
        // Each run ends its connection and gives back its handle, so the next one starts from
        // nothing.
        audio.pc->close();
        await(audio.handle->detach());
    }
    std::sort(millis.begin(), millis.end());
    // The middle of the sorted times: index 2 of 5 runs, and the upper of the two middle ones when
    // the number is even.
    std::printf("join request -> audio flowing: min %.1f ms, median %.1f ms, max %.1f ms (%d runs)\n\n",
                millis.front(), millis[millis.size() / 2], millis.back(), runs);
}

void screenShareCpu(platform::gateway::GatewaySession* session, QSize size, std::chrono::seconds window) {
    MediaHandle video(await(session->attach(QString::fromLatin1(JanusGateway::kVideoRoom))));
    const std::string room = uuid();
    await(video.handle->send({{"request", "create"}, {"room", room}}));
    await(video.handle->send(
        {{"request", "join"}, {"ptype", "publisher"}, {"room", room}, {"display", "Bench_screenshare"}}));
    // Three simulcast layers are negotiated but only the full-size one is active. For 1280x720 the
    // others would be 640x360 and 320x180. The tier loop changes entry 0, the active one.
    const std::vector<RtpEncodingParameters> encodings{
        {.rid = "h", .active = true, .scaleResolutionDownBy = 1.0},
        {.rid = "m", .active = false, .scaleResolutionDownBy = 2.0},
        {.rid = "l", .active = false, .scaleResolutionDownBy = 4.0},
    };
    // A moving zone plate: busy like a scrolling page, harder than a still desktop.
    RtpSender* sender = video.pc->addTrack(
        MediaDevices::testPattern(size, 30, QStringLiteral("zone-plate kx2=20 ky2=20 kt=1")),
        {TransceiverDirection::SendOnly, encodings});
    await(video.publish({{"request", "configure"}},
                        {.offerToReceiveAudio = false, .offerToReceiveVideo = false}));
    // Waits for the connection, so its setup does not fall into the first tier's figures.
    waitUntil([&] { return video.pc->connectionState() == PeerConnectionState::Connected; });

    StatsSampler sampler(video.pc.get(), {MediaKind::Video, StatsDirection::Outbound, kSampleInterval, {}});
    std::vector<double> kbps;
    // A snapshot without a bit rate is left out rather than counted as 0.
    QObject::connect(&sampler, &StatsSampler::snapshot, &sampler, [&](const BitrateSnapshot& s) {
        if (s.kbps()) {
            kbps.push_back(*s.kbps());
        }
    });
    sampler.start();
    std::printf("screen share %dx%d @30 fps, %lld s per tier\n", size.width(), size.height(),
                static_cast<long long>(window.count()));
    // The pattern's own thread is left out of the second CPU column: in a real share a capture takes its
    // place.
    std::printf("%-10s %10s %8s %10s %14s %20s %12s %10s\n", "tier", "cap kbps", "fps", "size",
                "cpu ms per s", "of which the pattern", "sent kbps", "keyframe requests");
    for (const Tier& tier : kTiers) {
        // Starts from the sender's current parameters and changes three values, so the layers stay
        // as negotiated. Keeping the frame rate means a tight cap may shrink the picture instead,
        // which the size column shows.
        RtpParameters p = sender->parameters();
        p.degradationPreference = DegradationPreference::MaintainFramerate;
        p.encodings[0].maxBitrate = tier.cap;
        p.encodings[0].maxFramerate = tier.framerate;
        await(sender->setParameters(p));
        runEventLoopFor(kSettle);
        // Drops the samples from the last tier and from the settling time, so the mean covers this
        // window alone.
        kbps.clear();
        // This and the CPU counters are running totals, so the table shows differences from here
        // on.
        const int keyframesBefore = sender->keyframeRequestsRouted();
        const double cpuBefore = cpuSeconds();
        const double patternBefore = threadCpuSeconds("videotestsrc");
        QElapsedTimer clock;
        clock.start();
        runEventLoopFor(window);
        // The measured time is used because the event loop can run a little longer than asked. 1 s
        // of CPU time over 5 s gives 200 ms per second; several busy threads can take it past
        // 1000.
        const double wall = double(clock.nsecsElapsed()) / 1e9;
        const double cpuMsPerSecond = (cpuSeconds() - cpuBefore) * 1000.0 / wall;
        const double patternMsPerSecond = (threadCpuSeconds("videotestsrc") - patternBefore) * 1000.0 / wall;
        const double sent =
            kbps.empty() ? 0 : std::accumulate(kbps.begin(), kbps.end(), 0.0) / double(kbps.size());
        // Read back from the sender, so the table shows the size and frame rate in use, not the
        // ones asked for.
        const RtpSender::Applied applied = sender->applied();
        const std::string sentSize = std::to_string(applied.width) + "x" + std::to_string(applied.height);
        std::printf("%-10s %10d %8d %10s %14.1f %20.1f %12.0f %10d\n", tier.name, tier.cap / 1000,
                    applied.framerate, sentSize.c_str(), cpuMsPerSecond, patternMsPerSecond, sent,
                    sender->keyframeRequestsRouted() - keyframesBefore);
    }
    std::printf("\n");
    video.pc->close();
    await(video.handle->detach());
}

// Takes the value after the first match: "--runs 8" gives 8. A missing name, or a name with
// nothing after it, gives the fallback, and text that is not a number gives 0.
int intArgument(const QStringList& args, const QString& name, int fallback) {
    const int at = int(args.indexOf(name));
    return at >= 0 && at + 1 < args.size() ? args[at + 1].toInt() : fallback;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        // Comes before QCoreApplication and the gateway, so that what they start belongs to the
        // private network.
        tandrell::testkit::TestNetwork::enter();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int runs = intArgument(args, QStringLiteral("--runs"), kDefaultRuns);
    const std::chrono::seconds window(intArgument(args, QStringLiteral("--seconds"), kDefaultSeconds));
    try {
        JanusGateway janus;
        janus.start();
        // Declared after the gateway, so the client is destroyed first, also when an exception
        // leaves this block.
        platform::gateway::GatewayClient client({janus.url(), janus.token()});
        auto* session = await(client.createSession());
        joinToAudio(janus, session, runs);
        for (QSize size : {QSize(1280, 720), QSize(1920, 1080)}) {
            screenShareCpu(session, size, window);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "benchmark failed: %s\n", e.what());
        return 1;
    }
    return 0;
}
