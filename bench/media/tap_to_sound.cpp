// A voice note's tap to sound. One note of 3 s is recorded from the private sound server's microphone (a
// tone) with the product's recorder and served by the API double under a new address for every round. Each
// round builds a `VoiceNoteBubble` with the production services (the shared voice cache, Qt Multimedia's
// player to the server's default output) and clicks its play button:
// - not cached: clicked as the bubble is built, so the tap waits for the fetch its showing started;
// - cached: a second bubble of the same address, whose file the first fetched.
// Two moments after the click: the first block of sound at the sink's monitor (the sound itself), and the
// player's first position change (what the bubble shows). Without a sound server only the second is printed.

#include "bench/media/media_bench.h"

#include "chat/screens/voice/voice_note_bubble.h"
#include "platform/media/voice_recorder.h"
#include "testing/api_server/api_server.h"
#include "testing/support/private_sound_server.h"
#include "testing/support/sound_monitor.h"
#include "testing/support/wait_for.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QToolButton>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

namespace tandrell::bench {
namespace {

using namespace std::chrono_literals;
using chat::screens::VoiceNoteBubble;
using testkit::SoundMonitor;
using Clock = SoundMonitor::Clock;

constexpr int kRounds = 8;
constexpr auto kNoteLength = 3s;
constexpr auto kRoundDeadline = 30s;
constexpr auto kQuietBetweenRounds = 150ms;

QByteArray recordNote(const testkit::PrivateSoundServer& sound) {
    QTemporaryDir folder;
    platform::media::VoiceRecorder recorder({.source = sound.sourceDescription()});
    const QString path = folder.filePath(QStringLiteral("note.m4a"));
    testkit::waitFor(recorder.start(path));
    testkit::waitUntil([&] { return recorder.recorded() >= kNoteLength; }, kRoundDeadline);
    testkit::waitFor(recorder.stop());
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

struct Heard {
    std::optional<double> sound;     // ms from the click to the monitor's first loud block
    std::optional<double> position;  // ms from the click to the player's first position change
};

// Clicks play on a bubble of `url` and waits for both moments; then pauses it and lets the sink fall silent.
Heard tap(const QString& url, SoundMonitor* monitor, bool clickAsBuilt) {
    if (monitor != nullptr) {
        testkit::waitUntil([&] { return monitor->quietFor(kQuietBetweenRounds); }, kRoundDeadline);
        monitor->arm();
    }
    auto bubble = std::make_unique<VoiceNoteBubble>(url, std::nullopt, false, Qt::black);
    bubble->resize(300, 72);
    bubble->show();
    if (!clickAsBuilt)
        QCoreApplication::processEvents();
    Heard heard;
    Clock::time_point clicked;
    QObject::connect(bubble.get(), &VoiceNoteBubble::changed, [&] {
        if (!heard.position && bubble->position() > 0ms)
            heard.position = ms((Clock::now() - clicked).count());
    });
    clicked = Clock::now();
    bubble->playButton()->click();
    testkit::waitUntil([&] { return heard.position && (monitor == nullptr || monitor->heard()); },
                       kRoundDeadline);
    if (monitor != nullptr && monitor->heard())
        heard.sound = ms((*monitor->heard() - clicked).count());
    if (bubble->shownPlaying())
        bubble->playButton()->click();
    return heard;
}

void print(const char* name, const std::vector<Heard>& rounds) {
    std::vector<double> sound, position;
    for (const Heard& heard : rounds) {
        if (heard.sound)
            sound.push_back(*heard.sound);
        if (heard.position)
            position.push_back(*heard.position);
    }
    if (!sound.empty())
        printFigures((std::string("tap to sound at the monitor, ") + name).c_str(), sound);
    printFigures((std::string("tap to first position, ") + name).c_str(), position);
    if (position.size() < rounds.size())
        std::printf("  (%zu of %zu rounds never moved)\n", rounds.size() - position.size(), rounds.size());
}

}  // namespace

QByteArray benchTapToSound() {
    testkit::PrivateSoundServer sound;
    std::unique_ptr<SoundMonitor> monitor;
    if (const auto description = sound.monitorDescription()) {
        monitor = std::make_unique<SoundMonitor>(*description);
        if (!monitor->start()) {
            std::printf("the sink's monitor does not run (%s): first position changes only\n",
                        qPrintable(monitor->failure()));
            monitor.reset();
        }
    } else {
        std::printf("no private sound server (%s): first position changes only\n",
                    qPrintable(sound.failure()));
    }
    const QByteArray note = recordNote(sound);
    std::printf("recorded a voice note of %lld s: %lld bytes\n",
                static_cast<long long>(std::chrono::seconds(kNoteLength).count()),
                static_cast<long long>(note.size()));

    testkit::ApiServer server;
    server.start();
    const auto address = [&](int round) {
        const QString name = QStringLiteral("notes/round-%1.m4a").arg(round);
        server.media().put(name, {note, "audio/mp4"});
        return server.baseUrl() + testkit::MediaFiles::path(name);
    };
    // The first play of the process loads the player's plugins; printed apart.
    const Heard first = tap(address(-1), monitor.get(), true);
    std::printf("first play of the process (not cached): sound %.1f ms, position %.1f ms\n",
                first.sound.value_or(-1), first.position.value_or(-1));

    std::vector<Heard> uncached, cached;
    for (int round = 0; round < kRounds; ++round) {
        const QString url = address(round);
        uncached.push_back(tap(url, monitor.get(), true));
        cached.push_back(tap(url, monitor.get(), false));
    }
    std::printf("sound measured %s\n", monitor ? "at the private sound server's sink monitor (10 ms blocks)"
                                               : "nowhere: no monitor");
    print("not cached", uncached);
    print("cached", cached);
    return note;
}

}  // namespace tandrell::bench
