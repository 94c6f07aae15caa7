/*
 * Drives a voice note bubble through its own widgets with a scripted player behind it, so the
 * checks depend on neither sound output nor a real note. A test builds a bubble with the fixture,
 * clicks play, waits until the asynchronous start has gone through, then moves or ends the player
 * and compares what the bubble shows. The fixture's script is the state both sides share: faults
 * are set in it before the click, and plays, pauses, seeks and the current player are read from it
 * afterwards.
 */
#include "chat/screens/voice/voice_note_bubble.h"

#include "chat/screens/voice/tests/scripted_voice_player.h"
#include "chat/screens/voice/voice_note_cache.h"
#include "testing/support/wait_for.h"

#include <QtCore/QTemporaryDir>
#include <QtWidgets/QSlider>
#include <QtWidgets/QToolButton>

#include <gtest/gtest.h>

namespace tandrell::chat::screens {
namespace {

namespace tt = tandrell::testkit;
using namespace std::chrono_literals;

using testkit::ScriptedPlayer;

class VoiceNoteBubbleTest : public ::testing::Test {
protected:
    // The address is empty and a local path is given, so the bubble has a file to play without a
    // download.
    std::unique_ptr<VoiceNoteBubble> makeBubble(
        std::optional<QString> localPath = QStringLiteral("/tmp/note.m4a")) {
        VoiceNoteBubbleServices services;
        services.cache = &cache;
        // The factory captures the fixture and gives its players the one script, so a bubble must
        // be gone before the fixture is. The tests keep theirs in local variables for that.
        services.makePlayer = [this] {
            return std::make_unique<ScriptedPlayer>(script);
        };
        services.timings = {.playableWait = 50ms, .settle = 1ms, .retry = 5ms};
        return std::make_unique<VoiceNoteBubble>(QString(), std::move(localPath), true, Qt::black, nullptr,
                                                 services);
    }

    ScriptedPlayer::Script script;
    // The order of these members matters: the fetcher is built from the folder, and the cache from
    // both, so each comes after what it uses.
    QTemporaryDir folder;
    platform::ui::MediaFetcher fetcher{folder.path()};
    VoiceNoteCache cache{fetcher, folder.path()};
};

TEST_F(VoiceNoteBubbleTest, ADroppedFirstPlayIsAskedForOnceMore) {
    struct Case {
        int dropped;
        int expectedPlays;
        bool playsInTheEnd;
    };
    // With no play dropped, one request is enough. With one dropped, the second request gets
    // through. With two dropped, both requests are lost and the player stays still.
    for (const Case c : {Case{0, 1, true}, Case{1, 2, true}, Case{2, 2, false}}) {
        SCOPED_TRACE(c.dropped);
        // Starts the counters from zero for each case. The bubble of the round before is already
        // destroyed here.
        script = {};
        script.dropPlays = c.dropped;
        auto bubble = makeBubble();
        bubble->playButton()->click();
        // Checked with no wait after the click, so the click itself has to switch the bubble to
        // preparing.
        EXPECT_TRUE(bubble->preparing());
        ASSERT_TRUE(tt::waitUntil([&] { return script.plays == c.expectedPlays && script.current; }));
        // The retry comes after its delay, or not at all once the player reports playing.
        ASSERT_TRUE(tt::waitUntil([&] { return c.dropped == 0 || script.plays == 2; }));
        EXPECT_EQ(script.current->playing(), c.playsInTheEnd);
        // The button shows pause in every case until the player's next state event.
        EXPECT_TRUE(bubble->shownPlaying());
        EXPECT_EQ(script.opened, QUrl::fromLocalFile(QStringLiteral("/tmp/note.m4a")));
    }
}

TEST_F(VoiceNoteBubbleTest, TheEndPausesAndSeeksToTheStart) {
    auto bubble = makeBubble();
    bubble->playButton()->click();
    ASSERT_TRUE(tt::waitUntil([&] { return script.current && script.current->playing(); }));
    EXPECT_EQ(bubble->durationText(), QStringLiteral("00:03"));
    script.current->moveTo(2'500ms);
    // 2500 of 3000 ms is a progress of about 0.83, while the text drops the half second and shows
    // 00:02.
    EXPECT_DOUBLE_EQ(bubble->progress(), 2500.0 / 3000.0);
    EXPECT_EQ(bubble->positionText(), QStringLiteral("00:02"));
    script.current->finish();
    EXPECT_FALSE(bubble->shownPlaying());
    EXPECT_EQ(bubble->position(), 0ms);
    EXPECT_EQ(bubble->positionText(), QStringLiteral("00:00"));
    EXPECT_GE(script.pauses, 1);
    // Comparing the whole list also rules out a second seek at the end.
    EXPECT_EQ(script.seeks, std::vector{0ms});
    // The next tap plays from the start with the same player.
    ScriptedPlayer* player = script.current;
    bubble->playButton()->click();
    ASSERT_TRUE(tt::waitUntil([&] { return script.plays == 2; }));
    EXPECT_EQ(script.current, player);
}

TEST_F(VoiceNoteBubbleTest, AFileThatCannotOpenLeavesZerosAndADisabledSlider) {
    script.failOpen = true;
    auto bubble = makeBubble();
    EXPECT_FALSE(bubble->slider()->isEnabled());
    bubble->playButton()->click();
    // No playing state will ever come here, so the end of preparing is the event to wait for.
    ASSERT_TRUE(tt::waitUntil([&] { return !bubble->preparing(); }));
    EXPECT_FALSE(bubble->slider()->isEnabled());
    EXPECT_EQ(bubble->slider()->maximum(), 1);
    EXPECT_EQ(bubble->durationText(), QStringLiteral("00:00"));
    EXPECT_EQ(bubble->positionText(), QStringLiteral("00:00"));
}

TEST_F(VoiceNoteBubbleTest, DraggingIgnoresPositionEventsAndSeeksOnRelease) {
    auto bubble = makeBubble();
    bubble->playButton()->click();
    ASSERT_TRUE(tt::waitUntil([&] { return script.current && script.current->playing(); }));
    QSlider* slider = bubble->slider();
    ASSERT_TRUE(slider->isEnabled());
    slider->setSliderDown(true);  // as a drag does: pressed, then released
    slider->setValue(2'000);
    EXPECT_EQ(bubble->position(), 2'000ms);
    // An event from the player during the drag must not pull the handle away from 2000 ms.
    script.current->moveTo(100ms);
    EXPECT_EQ(bubble->position(), 2'000ms);
    slider->setSliderDown(false);
    // The list holds one entry, so the value change while the slider was held did not seek as
    // well.
    EXPECT_EQ(script.seeks, std::vector{2'000ms});
    script.current->moveTo(2'100ms);
    EXPECT_EQ(bubble->position(), 2'100ms);
}

TEST_F(VoiceNoteBubbleTest, IsAtLeast260Wide) {
    auto bubble = makeBubble();
    EXPECT_GE(bubble->minimumSizeHint().width(), VoiceNoteBubble::kMinimumWidth);
    EXPECT_GE(bubble->sizeHint().width(), VoiceNoteBubble::kMinimumWidth);
}

TEST_F(VoiceNoteBubbleTest, NewInputsResetThePlayerAndTheWaveform) {
    auto bubble = makeBubble();
    const auto bars = bubble->waveformBars();
    bubble->playButton()->click();
    ASSERT_TRUE(tt::waitUntil([&] { return script.current && script.current->playing(); }));
    // The checks follow with no wait, so the old player and its state have to be dropped before
    // this call returns.
    bubble->setInputs(QString(), QStringLiteral("/tmp/other.m4a"));
    EXPECT_EQ(script.current, nullptr);
    EXPECT_FALSE(bubble->shownPlaying());
    EXPECT_EQ(bubble->duration(), 0ms);
    EXPECT_NE(bubble->waveformBars(), bars);
}

}  // namespace
}  // namespace tandrell::chat::screens
