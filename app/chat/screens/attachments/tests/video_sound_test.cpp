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
    // Plays on to the end: the end comes, and the sound came while the picture still played.
    void expectPlayedThrough(VideoPreview& preview) {
        std::optional<tt::SoundMonitor::Clock::time_point> nearTheEnd;
        ASSERT_TRUE(tt::waitUntil([&] {
            if (!nearTheEnd && preview.player()->position() >= kNearTheEndMs)
                nearTheEnd = tt::SoundMonitor::Clock::now();
            return ended(preview);
        })) << "stuck at "
            << preview.player()->position() << " ms";
        EXPECT_EQ(preview.player()->playbackState(), QMediaPlayer::StoppedState);
        if (!monitor)
            return;
        const auto heard = monitor->heard();
        ASSERT_TRUE(heard.has_value()) << "the monitor heard at most " << monitor->loudest();
        ASSERT_TRUE(nearTheEnd.has_value());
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
// show.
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
                ASSERT_TRUE(tt::waitUntil([&] { return preview.player()->position() >= 600; }));
                play->click();  // pause
                dragTo(100);
                idle(kPause);
                listen();
                play->click();
            } else if (round == Round::seekWhilePlaying) {
                ASSERT_TRUE(tt::waitUntil([&] { return preview.player()->position() >= 300; }));
                dragTo(100);
            }
            expectPlayedThrough(preview);
            if (HasFatalFailure())
                return;  // a stuck player stays stuck
        }
    }
}

}  // namespace
}  // namespace tandrell::chat::screens
