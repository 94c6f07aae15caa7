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

    // A note of about kNoteLength from the server's microphone (a 440 Hz tone), in the product's format.
    QString recordNote() {
        platform::media::VoiceRecorder recorder({.source = sound->sourceDescription()});
        const QString path = folder.filePath(QStringLiteral("voice_note_1.m4a"));
        tt::waitFor(recorder.start(path));
        EXPECT_TRUE(tt::waitUntil([&] { return recorder.recorded() >= kNoteLength; }));
        EXPECT_EQ(tt::waitFor(recorder.stop()), path);
        return path;
    }

    static tt::PrivateSoundServer* sound;
    QTemporaryDir folder;
};
tt::PrivateSoundServer* VoiceNotePlaybackTest::sound = nullptr;

TEST_F(VoiceNotePlaybackTest, ARecordedNoteIsHeardAndPlaysToItsEnd) {
    const QString note = recordNote();
    ASSERT_GT(QFileInfo(note).size(), 0);
    std::optional<tt::SoundMonitor> monitor;
    if (const auto description = sound->monitorDescription()) {
        monitor.emplace(*description);
        ASSERT_TRUE(monitor->start()) << monitor->failure().toStdString();
        ASSERT_TRUE(tt::waitUntil([&] { return monitor->quietFor(200ms); }, kPlayDeadline))
            << "nothing plays before the tap";
        monitor->arm();
    } else {
        qWarning() << "No sound server: the monitor's check is left out";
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

}  // namespace
}  // namespace tandrell::chat::screens
