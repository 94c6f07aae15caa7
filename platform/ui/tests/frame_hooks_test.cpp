#include "platform/ui/frame_hooks.h"
#include "router_test_support.h"

#include <gtest/gtest.h>
#include <QtTest/QTest>
#include <QtWidgets/QWidget>

namespace platform::ui {
namespace {

TEST(FrameHooksTest, RunsAfterTheFirstFrameOnceAndAtOnceWhenItWasPainted) {
    QWidget window;
    auto* child = new QWidget(&window);
    int calls = 0;
    FrameHooks::afterFirstFrame(child, [&] { ++calls; });
    testkit::waitUntil([] { return false; }, 30);
    EXPECT_EQ(calls, 0) << "nothing painted yet";
    window.show();
    ASSERT_TRUE(testkit::waitUntil([&] { return calls == 1; }));
    EXPECT_TRUE(FrameHooks::hasPainted(child));
    FrameHooks::afterFirstFrame(child, [&] { ++calls; });
    ASSERT_TRUE(testkit::waitUntil([&] { return calls == 2; }));
    testkit::waitUntil([] { return false; }, 30);
    EXPECT_EQ(calls, 2);
}

TEST(FrameHooksTest, NextFrameAsksForAFrameAndDropsCallbacksOfWidgetsThatWentAway) {
    QWidget window;
    window.show();
    int calls = 0;
    FrameHooks::afterNextFrame(&window, [&] { ++calls; });
    ASSERT_TRUE(testkit::waitUntil([&] { return calls == 1; }));
    auto* doomed = new QWidget(&window);
    bool ran = false;
    FrameHooks::afterNextFrame(doomed, [&] { ran = true; });
    delete doomed;
    FrameHooks::afterNextFrame(&window, [&] { ++calls; });
    ASSERT_TRUE(testkit::waitUntil([&] { return calls == 2; }));
    EXPECT_FALSE(ran);
}

// A child that covers its window is painted while the window itself gets no paint.
TEST(FrameHooksTest, OwnPaintRunsOnceForAChildThatCoversItsWindow) {
    QWidget window;
    window.resize(200, 100);
    auto* cover = new QWidget(&window);
    cover->setAutoFillBackground(true);
    cover->setGeometry(window.rect());
    int calls = 0;
    FrameHooks::afterOwnPaint(cover, [&] { ++calls; });
    window.show();
    ASSERT_TRUE(testkit::waitUntil([&] { return calls == 1; }));
    cover->repaint();
    testkit::waitUntil([] { return false; }, 30);
    EXPECT_EQ(calls, 1);
}

// A window whose content covers it paints only the content: the next frame must still be seen, for a field
// that is focused once it is shown and for a list measured once it is laid out.
TEST(FrameHooksTest, NextFrameRunsWhenTheWindowsContentCoversIt) {
    QWidget window;
    window.resize(200, 100);
    auto* cover = new QWidget(&window);
    cover->setAutoFillBackground(true);
    cover->setGeometry(window.rect());
    auto* inner = new QWidget(cover);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    testkit::waitUntil([] { return false; }, 30);
    int calls = 0;
    FrameHooks::afterNextFrame(inner, [&] { ++calls; });
    ASSERT_TRUE(testkit::waitUntil([&] { return calls == 1; }));
    FrameHooks::afterFirstFrame(inner, [&] { ++calls; });
    ASSERT_TRUE(testkit::waitUntil([&] { return calls == 2; }));
}

}  // namespace
}  // namespace platform::ui
