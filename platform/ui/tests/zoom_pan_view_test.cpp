/*
 * Exercises ZoomPanView with plain images whose sizes give round scales in the view: fitting,
 * wheel zoom, scale bounds, dragging and resizing. Events go straight to the widget, and the tests
 * read back the scale, offset and fitted flag, not painted pixels.
 */
#include "platform/ui/zoom_pan_view.h"

#include <gtest/gtest.h>
#include <QtGui/QWheelEvent>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>

namespace platform::ui {
namespace {

QImage solid(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::red);
    return image;
}

// A `delta` of 120 is one notch, positive to zoom in. sendEvent returns after the view has handled
// the event, so its new state can be read at once.
void wheel(ZoomPanView& view, QPointF at, int delta) {
    QWheelEvent event(at, view.mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(&view, &event);
}

TEST(ZoomPanViewTest, OpensFittedInsideAndCentred) {
    // For 800x300 the scale is min(400/800, 300/300) = 0.5; the image is then 150 high, which
    // leaves (300 - 150) / 2 = 75 above it.
    struct Case {
        QSize image;
        double scale;
        QPointF offset;
    };
    // A 400x300 area: wide, tall, small and exactly fitting images.
    const Case cases[] = {
        {{800, 300}, 0.5, {0, 75}},
        {{100, 600}, 0.5, {175, 0}},
        {{40, 30}, 10.0, {0, 0}},
        {{400, 300}, 1.0, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1x%2").arg(c.image.width()).arg(c.image.height()).toStdString());
        ZoomPanView view;
        view.resize(400, 300);
        view.setImage(solid(c.image.width(), c.image.height()));
        EXPECT_TRUE(view.isFitted());
        EXPECT_DOUBLE_EQ(view.scale(), c.scale);
        EXPECT_NEAR(view.offset().x(), c.offset.x(), 1e-9);
        EXPECT_NEAR(view.offset().y(), c.offset.y(), 1e-9);
    }
}

TEST(ZoomPanViewTest, WheelZoomsAroundThePointerWithinTheLimits) {
    ZoomPanView view(nullptr,
                     ZoomPanLimits{{ZoomScale::Base::contained, 1.0}, {ZoomScale::Base::covered, 4.0}});
    view.resize(400, 300);
    view.setImage(solid(800, 300));  // contained 0.5, covered 1.0
    const QPointF anchor(100, 150);
    // Reverses view = offset + image * scale: with offset (0, 75) and scale 0.5, the pointer is
    // over image point (200, 150).
    const QPointF imagePoint = (anchor - view.offset()) / view.scale();
    wheel(view, anchor, 120);
    EXPECT_DOUBLE_EQ(view.scale(), 0.5 * ZoomPanView::kWheelStep);
    EXPECT_FALSE(view.isFitted());
    const QPointF after = view.offset() + imagePoint * view.scale();
    // Only x is compared: at 0.6 the image is 180 high, less than the view, so centring sets its y
    // offset.
    EXPECT_NEAR(after.x(), anchor.x(), 1e-6) << "the point under the pointer stays put";
    // From 0.5, about 12 notches reach 4.0, so the rest push against the limit.
    for (int notch = 0; notch < 40; ++notch) {
        wheel(view, anchor, 120);
    }
    EXPECT_DOUBLE_EQ(view.scale(), 4.0) << "four times the covering scale at most";
    for (int notch = 0; notch < 80; ++notch) {
        wheel(view, anchor, -120);
    }
    EXPECT_DOUBLE_EQ(view.scale(), 0.5) << "never smaller than fitted inside";
}

TEST(ZoomPanViewTest, ScaleBoundsFollowTheirBase) {
    struct Case {
        ZoomScale bound;
        double expected;
    };
    // 800x300 in 400x300: contained 0.5, covered 1.0, original 1.0.
    const Case cases[] = {
        {{ZoomScale::Base::contained, 2.0}, 1.0},
        {{ZoomScale::Base::covered, 4.0}, 4.0},
        {{ZoomScale::Base::original, 3.0}, 3.0},
    };
    for (const Case& c : cases) {
        // The minimum is 0.25 * 0.5 = 0.125, below each of the maxima, so it does not raise them.
        ZoomPanView view(nullptr, ZoomPanLimits{{ZoomScale::Base::contained, 0.25}, c.bound});
        view.resize(400, 300);
        view.setImage(solid(800, 300));
        EXPECT_DOUBLE_EQ(view.maximumScale(), c.expected);
        EXPECT_DOUBLE_EQ(view.minimumScale(), 0.125);
    }
}

TEST(ZoomPanViewTest, DragPansButNeverShowsBeyondTheImage) {
    ZoomPanView view;
    view.resize(400, 300);
    view.setImage(solid(800, 600));
    view.show();
    // The default maximum is four times the covering scale of 0.5, so 2.0 is just allowed.
    view.zoomBy(4.0, QPointF(200, 150));  // 2.0: the image is 1600x1200 on screen
    ASSERT_DOUBLE_EQ(view.scale(), 2.0);
    const QPointF start = view.offset();
    QTest::mousePress(&view, Qt::LeftButton, {}, QPoint(200, 150));
    QTest::mouseMove(&view, QPoint(230, 140));
    QTest::mouseRelease(&view, Qt::LeftButton, {}, QPoint(230, 140));
    EXPECT_NEAR(view.offset().x() - start.x(), 30, 1e-9);
    EXPECT_NEAR(view.offset().y() - start.y(), -10, 1e-9);
    // Far past the edges on both axes: x stops at 0 and y at -900.
    view.panBy(QPointF(10000, -10000));
    EXPECT_EQ(view.offset(), QPointF(0, 300 - 1200)) << "the image's edges stop at the view's";
}

TEST(ZoomPanViewTest, ResizeRefitsOnlyUntilTheUserZooms) {
    ZoomPanView view;
    view.resize(400, 300);
    view.setImage(solid(800, 600));
    // Qt holds back resize events while a widget is hidden, and refitting relies on them.
    view.show();
    view.resize(200, 150);
    EXPECT_DOUBLE_EQ(view.scale(), 0.25);
    view.zoomBy(2.0, QPointF(100, 75));
    // The bounds are now 0.5 to 2.0, so a zoom of 0.5 is still allowed.
    view.resize(400, 300);
    EXPECT_DOUBLE_EQ(view.scale(), 0.5) << "the zoom stays";
    view.setImage(solid(100, 100));
    EXPECT_TRUE(view.isFitted()) << "a new image opens fitted";
    EXPECT_DOUBLE_EQ(view.scale(), 3.0);
}

}  // namespace
}  // namespace platform::ui
