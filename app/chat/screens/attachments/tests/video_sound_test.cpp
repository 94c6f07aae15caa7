// A video with sound played by the preview through the private sound server, again and again: every replay
// after the end and every seek must be heard and reach the end once more.
#include "chat/screens/attachments/video_preview.h"

#include "testing/support/gst_pipeline.h"
#include "testing/support/private_sound_server.h"
#include "testing/support/sound_monitor.h"
#include "testing/support/wait_for.h"

#include <QtCore/QDebug>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <QtMultimedia/QMediaPlayer>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QSlider>

#include <gtest/gtest.h>

#include <algorithm>

namespace tandrell::chat::screens {
namespace {

namespace tt = tandrell::testkit;
using namespace std::chrono_literals;

// How long the user leaves the preview paused or ended before playing again.
constexpr auto kPause = 2500ms;
// The clip's length, and a moment near its end that the picture passes before the sound could if it came
// late.
constexpr qint64 kClipMs = 1500;
constexpr qint64 kNearTheEndMs = 1200;
// Where the seeks go, back from where the picture was.
constexpr int kSeekMs = 100;

// VP8 and Opus of kClipMs, made by GStreamer.
QString clipWithSound(const QString& folder) {
    const QString path = QDir(folder).filePath(QStringLiteral("sound.webm"));
    const QString pipeline =
        QStringLiteral(
            "webmmux name=mux ! filesink location=%1 "
            "videotestsrc num-buffers=45 ! video/x-raw,width=160,height=90,framerate=30/1"
            " ! vp8enc deadline=1 ! mux. "
            "audiotestsrc num-buffers=66 freq=440 volume=0.5 ! audioconvert ! opusenc ! mux.")
            .arg(path);
    if (!tt::runGstPipeline(pipeline, tt::kWaitDeadline).isEmpty())
        return {};
    return QFileInfo(path).size() > 0 ? path : QString();
}

class VideoSoundTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { sound = new tt::PrivateSoundServer; }
    static void TearDownTestSuite() {
        delete sound;
        sound = nullptr;
    }
    void SetUp() override {
        clip = clipWithSound(folder.path());
        ASSERT_FALSE(clip.isEmpty()) << "GStreamer made no clip";
        if (const auto description = sound->monitorDescription()) {
            monitor.emplace(*description);
            ASSERT_TRUE(monitor->start()) << monitor->failure().toStdString();
        } else {
            qWarning() << "No sound server: only the ends are checked";
        }
    }
    bool ended(VideoPreview& preview) const {
        return preview.player() && preview.player()->mediaStatus() == QMediaPlayer::EndOfMedia;
    }
    // Where the preview shows playback, as the user sees it. The player's own position is no witness while a
    // file loads: Qt's GStreamer player then gives the last one it knew, of the playing before.
    static int shownPosition(VideoPreview& preview) { return preview.slider()->value(); }
    // Waits until the preview plays at `position` or later; a playing that ends before it fails at once.
    void expectPlaying(VideoPreview& preview, int position) {
        ASSERT_TRUE(tt::waitUntil([&] { return ended(preview) || shownPosition(preview) >= position; }))
            << "stuck at " << shownPosition(preview) << " ms";
        ASSERT_FALSE(ended(preview)) << "it ended before it played to " << position << " ms";
    }
    // Waits for the previous sound to die away, so what is heard next comes from the next round.
    void listen() {
        if (!monitor)
            return;
        ASSERT_TRUE(tt::waitUntil([&] { return monitor->quietFor(100ms); }));
        monitor->arm();
    }
    // Lets the loop run while the user waits.
    static void idle(std::chrono::milliseconds time) {
        tt::waitUntil([] { return false; }, time);
    }
    // Plays on from `from` to the end: the picture passes near the end before the end comes, and the sound
    // came while the picture still played. (A loop held up longer than the picture's last stretch sees the
    // end first; the picture passed near the end by then.)
    void expectPlayedThrough(VideoPreview& preview, int from = 0) {
        std::optional<tt::SoundMonitor::Clock::time_point> nearTheEnd;
        std::optional<int> shownAtTheEnd;
        int lowest = int(kClipMs);
        ASSERT_TRUE(tt::waitUntil([&] {
            if (ended(preview)) {
                if (!shownAtTheEnd)
                    shownAtTheEnd = shownPosition(preview);
                if (!nearTheEnd)
                    nearTheEnd = tt::SoundMonitor::Clock::now();
                return true;
            }
            if (preview.player()->playbackState() == QMediaPlayer::PlayingState)
                lowest = std::min(lowest, shownPosition(preview));
            if (!nearTheEnd && shownPosition(preview) >= kNearTheEndMs)
                nearTheEnd = tt::SoundMonitor::Clock::now();
            return false;
        })) << "stuck at "
            << shownPosition(preview) << " ms";
        EXPECT_EQ(preview.player()->playbackState(), QMediaPlayer::StoppedState);
        EXPECT_GE(*shownAtTheEnd, kNearTheEndMs) << "it ended without playing to the end";
        EXPECT_GE(lowest, from / 2) << "it went on from the start, not from " << from << " ms";
        if (!monitor)
            return;
        const auto heard = monitor->heard();
        ASSERT_TRUE(heard.has_value()) << "the monitor heard at most " << monitor->loudest();
        EXPECT_LT(*heard, *nearTheEnd) << "the sound came after the picture";
    }

    static tt::PrivateSoundServer* sound;
    QTemporaryDir folder;
    QString clip;
    std::optional<tt::SoundMonitor> monitor;
};
tt::PrivateSoundServer* VideoSoundTest::sound = nullptr;

// The sound output's clock broke when its stream had sat paused before playing again: after the end or a
// seek the sound came as late as the pause was long, and an immediate replay or a seek while playing stalled
// it a fraction of a second in, a few times in a hundred, so the end never came. Rounds of each make both
// show. On a busy machine a reload's file also met the player's own seek at the end of the load: the replay
// ended at once, unseen and unheard, or the window froze (see PlayerLoadGuard). And a seek went on from the
// start when the old file's unloading was taken for the new one's load.
TEST_F(VideoSoundTest, ReplaysAndSeeksAreHeardWithThePictureToTheEnd) {
    enum class Round { replayAtOnce, replayAfterAPause, seekWhilePaused, seekWhilePlaying };
    constexpr Round kRounds[] = {Round::replayAtOnce, Round::replayAfterAPause, Round::seekWhilePaused,
                                 Round::seekWhilePlaying};
    constexpr int kCycles = 3;
    VideoPreview preview(QString(), clip);
    preview.resize(640, 480);
    preview.show();
    listen();
    ASSERT_TRUE(tt::waitUntil([&] { return !preview.isLoading(); }));
    ASSERT_EQ(preview.errorText(), std::nullopt);
    expectPlayedThrough(preview);

    auto* play = static_cast<QAbstractButton*>(preview.playButton());
    QSlider* slider = preview.slider();
    const auto dragTo = [&](int position) {
        slider->setSliderDown(true);
        slider->setValue(position);
        slider->setSliderDown(false);
    };
    for (int cycle = 0; cycle < kCycles; ++cycle) {
        for (const Round round : kRounds) {
            SCOPED_TRACE(testing::Message() << "cycle " << cycle << ", round " << int(round));
            if (round == Round::replayAfterAPause)
                idle(kPause);
            listen();
            play->click();
            if (round == Round::seekWhilePaused) {
                expectPlaying(preview, 600);
                if (HasFatalFailure())
                    return;
                play->click();  // pause
                dragTo(kSeekMs);
                idle(kPause);
                listen();
                play->click();
            } else if (round == Round::seekWhilePlaying) {
                expectPlaying(preview, 300);
                if (HasFatalFailure())
                    return;
                dragTo(kSeekMs);
            }
            expectPlayedThrough(
                preview, round == Round::seekWhilePaused || round == Round::seekWhilePlaying ? kSeekMs : 0);
            if (HasFatalFailure())
                return;  // a stuck player stays stuck
        }
    }
}

}  // namespace
}  // namespace tandrell::chat::screens
