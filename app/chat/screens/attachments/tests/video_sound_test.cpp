// A video with sound played by the preview through the private sound server, again and again: every replay
// after the end and every seek must be heard and reach the end once more.
#include "chat/screens/attachments/video_preview.h"

#include "testing/support/private_sound_server.h"
#include "testing/support/sound_monitor.h"
#include "testing/support/wait_for.h"

#include <QtCore/QDebug>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtMultimedia/QMediaPlayer>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QSlider>

#include <gtest/gtest.h>

namespace tandrell::chat::screens {
namespace {

namespace tt = tandrell::testkit;
using namespace std::chrono_literals;

// Half a second of VP8 and Opus, so many rounds fit in a test.
QString clipWithSound(const QString& folder) {
    const QString path = QDir(folder).filePath(QStringLiteral("sound.webm"));
    const QString pipeline =
        QStringLiteral(
            "webmmux name=mux ! filesink location=%1 "
            "videotestsrc num-buffers=15 ! video/x-raw,width=160,height=90,framerate=30/1"
            " ! vp8enc deadline=1 ! mux. "
            "audiotestsrc num-buffers=22 freq=440 volume=0.5 ! audioconvert ! opusenc ! mux.")
            .arg(path);
    QProcess gst;
    gst.start(QStringLiteral("gst-launch-1.0"),
              QStringList{QStringLiteral("-q")} + QProcess::splitCommand(pipeline));
    if (!gst.waitForFinished(int(tt::kWaitDeadline.count() * 1000)) || gst.exitCode() != 0)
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
    void expectHeard() {
        if (monitor) {
            EXPECT_TRUE(monitor->heard().has_value()) << "the monitor heard at most " << monitor->loudest();
        }
    }

    static tt::PrivateSoundServer* sound;
    QTemporaryDir folder;
    QString clip;
    std::optional<tt::SoundMonitor> monitor;
};
tt::PrivateSoundServer* VideoSoundTest::sound = nullptr;

// The sound output's clock could break on a seek once it had played, a few times in a hundred: the sound
// stopped a fraction of a second in and the video never ended again. Many rounds make that show.
TEST_F(VideoSoundTest, ReplaysAfterTheEndAndSeeksAreHeardToTheEnd) {
    constexpr int kRounds = 20;
    VideoPreview preview(QString(), clip);
    preview.resize(640, 480);
    preview.show();
    listen();
    ASSERT_TRUE(tt::waitUntil([&] { return !preview.isLoading(); }));
    ASSERT_EQ(preview.errorText(), std::nullopt);
    ASSERT_TRUE(tt::waitUntil([&] { return ended(preview); })) << "the first play ends";
    expectHeard();

    auto* play = static_cast<QAbstractButton*>(preview.playButton());
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        listen();
        if (round % 2 == 0) {
            play->click();  // replay from the end
        } else {
            // Replay, then drag the slider back while it plays.
            play->click();
            ASSERT_TRUE(tt::waitUntil([&] { return preview.player()->position() >= 200; }));
            QSlider* slider = preview.slider();
            slider->setSliderDown(true);
            slider->setValue(100);
            slider->setSliderDown(false);
        }
        ASSERT_TRUE(tt::waitUntil([&] { return ended(preview); }))
            << "stuck at " << preview.player()->position() << " ms";
        EXPECT_EQ(preview.player()->playbackState(), QMediaPlayer::StoppedState);
        expectHeard();
    }
}

}  // namespace
}  // namespace tandrell::chat::screens
