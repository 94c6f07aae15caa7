// The first video of a process on a real display, with cold caches (a new user's first open): it must play,
// and its picture must keep its colours.
#include "chat/screens/attachments/video_preview.h"

#include "testing/support/gst_pipeline.h"
#include "testing/support/private_sound_server.h"
#include "testing/support/wait_for.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <QtMultimedia/QMediaPlayer>

#include <gtest/gtest.h>

#include <cstdlib>

namespace tandrell::chat::screens {
namespace {

namespace tt = tandrell::testkit;

// Set before main: GStreamer and the GPU driver keep their caches under it, and a first open meets them cold.
QTemporaryDir* coldCaches() {
    static QTemporaryDir* folder = [] {
        auto* made = new QTemporaryDir;
        qputenv("XDG_CACHE_HOME", made->path().toUtf8());
        return made;
    }();
    return folder;
}
[[maybe_unused]] const QTemporaryDir* const kColdCaches = coldCaches();

constexpr QRgb kColour = 0xFFC04020;

// A second of one colour with a tone, VP8 and Opus.
QString clip(const QString& folder) {
    const QString path = QDir(folder).filePath(QStringLiteral("first.webm"));
    const QString pipeline =
        QStringLiteral(
            "webmmux name=mux ! filesink location=%1 "
            "videotestsrc num-buffers=30 pattern=solid-color foreground-color=%2"
            " ! video/x-raw,width=320,height=180,framerate=30/1 ! vp8enc deadline=1 ! mux. "
            "audiotestsrc num-buffers=44 freq=440 volume=0.5 ! audioconvert ! opusenc ! mux.")
            .arg(path)
            .arg(kColour);
    if (!tt::runGstPipeline(pipeline, tt::kWaitDeadline).isEmpty())
        return {};
    return QFileInfo(path).size() > 0 ? path : QString();
}

TEST(VideoFirstOpenTest, TheFirstVideoPlaysWithItsColours) {
    tt::PrivateSoundServer sound;
    QTemporaryDir folder;
    const QString path = clip(folder.path());
    ASSERT_FALSE(path.isEmpty()) << "GStreamer made no clip";
    VideoPreview preview(QString(), path);
    preview.resize(640, 480);
    preview.show();
    ASSERT_TRUE(tt::waitUntil([&] { return !preview.isLoading(); }));
    ASSERT_EQ(preview.errorText(), std::nullopt) << "the first open failed";
    ASSERT_TRUE(tt::waitUntil([&] {
        return preview.player() && preview.player()->mediaStatus() == QMediaPlayer::EndOfMedia;
    })) << "it plays to its end";
    const QImage frame = preview.surface()->frame();
    ASSERT_FALSE(frame.isNull());
    const QColor seen = frame.pixelColor(frame.width() / 2, frame.height() / 2);
    const QColor wanted(kColour);
    constexpr int kTolerance = 12;  // the codec's and the colour conversion's rounding
    EXPECT_NEAR(seen.red(), wanted.red(), kTolerance) << seen.name().toStdString();
    EXPECT_NEAR(seen.green(), wanted.green(), kTolerance) << seen.name().toStdString();
    EXPECT_NEAR(seen.blue(), wanted.blue(), kTolerance) << seen.name().toStdString();
}

}  // namespace
}  // namespace tandrell::chat::screens
