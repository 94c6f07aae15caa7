// A recorded note played by the production player (Qt Multimedia to the sound server's default output)
// through the private sound server: the sink's monitor hears it, and it plays to its end.
#include "chat/screens/voice/voice_note_bubble.h"

#include "platform/media/voice_recorder.h"
#include "testing/support/private_sound_server.h"
#include "testing/support/sound_monitor.h"
#include "testing/support/wait_for.h"

#include <QtCore/QDebug>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QSlider>
#include <QtWidgets/QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace tandrell::chat::screens {
namespace {

namespace tt = tandrell::testkit;
using namespace std::chrono_literals;

constexpr auto kNoteLength = 1500ms;
// Playing a note of 1.5 s, with the player's start, on a loaded machine.
constexpr auto kPlayDeadline = 30s;

class VoiceNotePlaybackTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { sound = new tt::PrivateSoundServer; }
    static void TearDownTestSuite() {
        delete sound;
        sound = nullptr;
    }

    // A note of about `length` from the server's microphone (a 440 Hz tone), in the product's format.
    QString recordNote(std::chrono::milliseconds length = kNoteLength) {
        platform::media::VoiceRecorder recorder({.source = sound->sourceDescription()});
        const QString path = folder.filePath(QStringLiteral("voice_note_1.m4a"));
        tt::waitFor(recorder.start(path));
        EXPECT_TRUE(tt::waitUntil([&] { return recorder.recorded() >= length; }));
        EXPECT_EQ(tt::waitFor(recorder.stop()), path);
        return path;
    }

    // The sink's monitor, when there is a sound server.
    void startMonitor() {
        if (const auto description = sound->monitorDescription()) {
            monitor.emplace(*description);
            ASSERT_TRUE(monitor->start()) << monitor->failure().toStdString();
        } else {
            qWarning() << "No sound server: the monitor's checks are left out";
        }
    }

    static tt::PrivateSoundServer* sound;
    QTemporaryDir folder;
    std::optional<tt::SoundMonitor> monitor;
};
tt::PrivateSoundServer* VoiceNotePlaybackTest::sound = nullptr;

TEST_F(VoiceNotePlaybackTest, ARecordedNoteIsHeardAndPlaysToItsEnd) {
    const QString note = recordNote();
    ASSERT_GT(QFileInfo(note).size(), 0);
    startMonitor();
    if (monitor) {
        ASSERT_TRUE(tt::waitUntil([&] { return monitor->quietFor(200ms); }, kPlayDeadline))
            << "nothing plays before the tap";
        monitor->arm();
    }

    // The production services: the shared cache and Qt Multimedia's player.
    VoiceNoteBubble bubble(QString(), note, true, Qt::black);
    bubble.resize(300, 72);
    bubble.show();
    std::chrono::milliseconds furthest{0};
    QObject::connect(&bubble, &VoiceNoteBubble::changed,
                     [&] { furthest = std::max(furthest, bubble.position()); });

    QElapsedTimer clock;
    clock.start();
    bubble.playButton()->click();
    ASSERT_TRUE(tt::waitUntil([&] { return bubble.position() > 0ms; }, kPlayDeadline));
    EXPECT_TRUE(bubble.shownPlaying());
    EXPECT_TRUE(bubble.slider()->isEnabled());
    EXPECT_GE(bubble.duration(), kNoteLength - 200ms) << "the length the container tells";
    if (monitor) {
        ASSERT_TRUE(tt::waitUntil([&] { return monitor->heard().has_value(); }, kPlayDeadline))
            << "the monitor heard at most " << monitor->loudest();
    }

    // At its end it pauses at the start: the play mark, 00:00, the slider back at 0.
    ASSERT_TRUE(tt::waitUntil([&] { return !bubble.shownPlaying(); }, kPlayDeadline));
    EXPECT_GE(furthest, kNoteLength - 500ms) << "it played through, not stopped early";
    EXPECT_GE(clock.elapsed(), (kNoteLength - 300ms).count()) << "it took the note's time";
    EXPECT_EQ(bubble.position(), 0ms);
    EXPECT_EQ(bubble.positionText(), QStringLiteral("00:00"));
    EXPECT_EQ(bubble.slider()->value(), 0);
}

// The sound output's clock broke when its stream had sat paused before playing again: after the end the
// sound came as late as the pause was long, and an immediate replay stalled it a fraction of a second in, a
// few times in a hundred, so the end never came. Rounds of both make that show.
TEST_F(VoiceNotePlaybackTest, ReplaysAreHeardFromTheirStartToTheEnd) {
    constexpr auto kPause = 2500ms;  // how long the user waits after the end
    constexpr int kCycles = 4;
    const QString note = recordNote();
    startMonitor();
    VoiceNoteBubble bubble(QString(), note, true, Qt::black);
    bubble.resize(300, 72);
    bubble.show();
    for (int round = 0; round < 2 * kCycles; ++round) {
        SCOPED_TRACE(round);
        const bool afterAPause = round % 2 == 1;
        if (afterAPause)
            tt::waitUntil([] { return false; }, kPause);
        if (monitor) {
            ASSERT_TRUE(tt::waitUntil([&] { return monitor->quietFor(100ms); }, kPlayDeadline));
            monitor->arm();
        }
        // Near the end: the last half second of the note, or its end when a busy machine's position updates
        // skipped that half second.
        std::optional<tt::SoundMonitor::Clock::time_point> nearTheEnd;
        // What the bubble showed while playing: an early end that began late in the note tells a stale
        // start position from one that raced through the note from its start.
        std::vector<qint64> shown;
        QObject watching(&bubble);
        QObject::connect(&bubble, &VoiceNoteBubble::changed, &watching, [&] {
            if (bubble.shownPlaying() && (shown.empty() || shown.back() != bubble.position().count()))
                shown.push_back(bubble.position().count());
        });
        QElapsedTimer clock;
        clock.start();
        bubble.playButton()->click();
        ASSERT_TRUE(tt::waitUntil([&] { return bubble.shownPlaying(); }, kPlayDeadline));
        ASSERT_TRUE(tt::waitUntil(
            [&] {
                const bool ended = !bubble.shownPlaying();
                if (!nearTheEnd && (ended || bubble.position() >= kNoteLength - 500ms))
                    nearTheEnd = tt::SoundMonitor::Clock::now();
                return ended;
            },
            kPlayDeadline))
            << "stuck at " << bubble.position().count() << " ms";
        EXPECT_GE(clock.elapsed(), (kNoteLength - 300ms).count())
            << "it played through, not stopped early; positions shown (ms): "
            << ::testing::PrintToString(shown);
        EXPECT_EQ(bubble.position(), 0ms);
        if (monitor) {
            const auto heard = monitor->heard();
            ASSERT_TRUE(heard.has_value()) << "the monitor heard at most " << monitor->loudest();
            EXPECT_LT(*heard, *nearTheEnd) << "the sound came after the note had nearly ended";
        }
    }
}

}  // namespace
}  // namespace tandrell::chat::screens
