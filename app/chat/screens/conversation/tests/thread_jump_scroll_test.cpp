// The thread view places the row a jump goes to where a list read from the bottom up shows it best.
#include "chat/screens/bubble/tests/bubble_fixture.h"
#include "chat/screens/conversation/thread_view.h"
#include "testing/support/wait_for.h"

#include <QtCore/QPropertyAnimation>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace tandrell::chat::screens {
namespace {

using namespace testkit;
using tandrell::testkit::waitUntil;

// Jumps to a row well above the view in a laid-out thread of 40 messages, first at once and then
// animated, and checks where the row comes to rest. Layout has to settle in the exposed window
// before a jump, because the row rectangles are read from it. Each pass returns to the bottom
// first, so both start from the same place.
TEST(ThreadJumpScrollTest, TheRowEndsWithItsBottomATenthAboveTheViewportBottom) {
    std::vector<GetChatMessagesItem> messages;
    for (int id = 1; id <= 40; ++id)
        messages.push_back(textMessage(id, "Line " + std::to_string(id), id % 2));
    const ChatState state = stateWith(std::move(messages));
    ThreadView thread;
    thread.resize(700, 400);
    thread.setEnvironment(environment(false, 700));
    thread.setBackdropTime(0.0);
    thread.apply(state);
    QSignalSpy settled(&thread, &ThreadView::settled);
    thread.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&thread));
    thread.scheduleLayout();
    ASSERT_TRUE(settled.wait());

    const auto rowRect = [&](int row) {
        return thread.visualRect(thread.threadModel().index(row));
    };
    const double wantedBottom = thread.viewport()->height() * 0.9;
    for (const bool animated : {false, true}) {
        SCOPED_TRACE(animated ? "animated" : "at once");
        thread.scrollToBottom(false);
        const int row = animated ? 12 : 8;  // well above the view, and not the first rows
        thread.scrollToRow(row, animated);
        // The animation is looked up as a child of the view, so finding none means the scroll has
        // ended.
        ASSERT_TRUE(waitUntil([&] { return thread.findChild<QPropertyAnimation*>() == nullptr; }));
        const QRect placed = rowRect(row);
        EXPECT_GE(placed.top(), 0);
        // QRect::bottom() is one less than y plus height, so the edge is summed here; a 400-pixel
        // viewport wants it at 360.
        EXPECT_NEAR(placed.y() + placed.height(), wantedBottom, 1.0);
    }
}

}  // namespace
}  // namespace tandrell::chat::screens
