// Renderers hand a remote track's frames to a widget that fits them without cropping.
#include "platform/rtc/video_renderer.h"
#include "platform/rtc/remote_track.h"

#include <QApplication>
#include <QPainter>

#include <gtest/gtest.h>

namespace platform::rtc {
namespace {

std::shared_ptr<detail::RemoteFeed> videoFeed() {
    auto feed = std::make_shared<detail::RemoteFeed>();
    feed->kind = MediaKind::Video;
    feed->mid = QStringLiteral("video0");
    return feed;
}

QImage solid(QSize size, QColor color) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

TEST(VideoRenderer, ShowsFramesOnlyOnceInitialised) {
    RemoteTrack track(videoFeed());
    VideoRenderer renderer;
    renderer.setSource(&track);
    track.deliverFrame(solid({64, 48}, Qt::red));
    EXPECT_TRUE(renderer.frame().isNull());

    renderer.initialize();
    int changes = 0;
    QObject::connect(&renderer, &VideoRenderer::frameChanged, [&] { ++changes; });
    track.deliverFrame(solid({64, 48}, Qt::green));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(renderer.frame().pixelColor(0, 0), QColor(Qt::green));

    // A track that ended delivers nothing more; a renderer without source keeps no frame.
    track.end();
    track.deliverFrame(solid({64, 48}, Qt::blue));
    EXPECT_EQ(renderer.frame().pixelColor(0, 0), QColor(Qt::green));
    renderer.setSource(nullptr);
    EXPECT_TRUE(renderer.frame().isNull());
}

TEST(VideoRendererWidget, FitsTheFrameInsideWithoutCropping) {
    struct Case {
        QSize widget;
        QSize frame;
        QRect expected;
    } cases[] = {
        {{400, 400}, {160, 90}, {0, 87, 400, 225}},    // wide frame: bars above and below
        {{400, 200}, {100, 100}, {100, 0, 200, 200}},  // square frame in a wide tile
        {{320, 180}, {1280, 720}, {0, 0, 320, 180}},   // same shape: fills the tile
    };
    for (const auto& c : cases) {
        RemoteTrack track(videoFeed());
        VideoRenderer renderer;
        renderer.initialize();
        renderer.setSource(&track);
        VideoRendererWidget widget;
        widget.resize(c.widget);
        widget.setRenderer(&renderer);
        EXPECT_TRUE(widget.frameRect().isEmpty());
        track.deliverFrame(solid(c.frame, Qt::yellow));
        EXPECT_EQ(widget.frameRect(), c.expected) << c.widget.width() << "x" << c.widget.height();

        // It paints the frame there, and leaves the rest alone.
        QImage canvas(c.widget, QImage::Format_RGB32);
        canvas.fill(Qt::black);
        widget.render(&canvas, {}, {}, QWidget::DrawChildren);
        EXPECT_EQ(canvas.pixelColor(c.expected.center()), QColor(Qt::yellow));
        if (c.expected.top() > 0) {
            EXPECT_EQ(canvas.pixelColor(c.widget.width() / 2, 0), QColor(Qt::black));
        }
    }
}

}  // namespace
}  // namespace platform::rtc
