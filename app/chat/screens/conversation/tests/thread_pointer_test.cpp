// The hover bar and the reaction pills follow real mouse events on the view.
#include "chat/screens/bubble/tests/bubble_fixture.h"
#include "chat/screens/conversation/thread_view.h"
#include "testing/support/wait_for.h"

#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace tandrell::chat::screens {
namespace {

using namespace testkit;
using tandrell::testkit::waitUntil;

const char* const kThumbs = "\xF0\x9F\x91\x8D";

GetChatMessagesItem reacted(std::int64_t id, std::string text, bool own) {
    auto message = textMessage(id, std::move(text), own);
    core::models::MessageReactionData thumbs;
    thumbs.count = 1;
    core::models::MessageReactor ann;
    ann.clientId = 3;
    ann.name = "Ann";
    thumbs.reactors = {ann};
    message.reactionsMap.insertOrAssign(kThumbs, thumbs);
    return message;
}

// Two rows, another participant's (with a pill) at the top and an own one below, in a shown view.
class ThreadPointerTest : public ::testing::TestWithParam<Qt::LayoutDirection> {
protected:
    void SetUp() override {
        state = stateWith(
            {reacted(1, "Hello, how can we help?", false), textMessage(2, "My order is late", true)});
        thread.resize(700, 400);
        thread.setLayoutDirection(GetParam());
        thread.setEnvironment(environment(false, 700, GetParam() == Qt::RightToLeft));
        thread.setBackdropTime(0.0);
        ThreadGestureHooks hooks;
        hooks.openContextMenu = [this](const GetChatMessagesItem& m, QPoint at) {
            calls.push_back({"menu", m.id.json().get<std::int64_t>(), at});
        };
        hooks.react = [this](const GetChatMessagesItem& m, QPoint at) {
            calls.push_back({"react", m.id.json().get<std::int64_t>(), at});
        };
        hooks.moreOptions = [this](const GetChatMessagesItem& m, QPoint at) {
            calls.push_back({"more", m.id.json().get<std::int64_t>(), at});
        };
        hooks.reactWith = [this](const GetChatMessagesItem& m, const QString& emoji) {
            calls.push_back({emoji.toStdString(), m.id.json().get<std::int64_t>(), {}});
        };
        thread.setHooks(hooks);
        thread.apply(state);
        QSignalSpy settled(&thread, &ThreadView::settled);
        thread.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&thread));
        thread.scheduleLayout();
        ASSERT_TRUE(settled.wait());
    }

    const ThreadRow& row(int modelRow) { return thread.threadModel().row(modelRow); }
    // The row's layout as it stands now (with or without its slot open).
    const BubbleLayout& layout(int modelRow) {
        return *thread.layouts().layout(row(modelRow), state, thread.viewState(row(modelRow).key),
                                        thread.width());
    }
    // A point of the row's content in the viewport.
    QPoint at(int modelRow, QPointF content) {
        const BubbleLayout& l = layout(modelRow);
        const QPoint top = thread.visualRect(thread.threadModel().index(modelRow)).topLeft();
        return top + (l.origin + l.scale * content).toPoint();
    }
    QRect barArea(int modelRow) {
        const BubbleLayout& l = layout(modelRow);
        return QRect(at(modelRow, l.actionBar.topLeft()), at(modelRow, l.actionBar.bottomRight()));
    }
    bool barIs(int modelRow, double value) {
        const BubbleBarMotion motion = thread.barMotion(row(modelRow).key);
        return motion.reveal == value && motion.opacity == value;
    }
    QImage shot() { return thread.viewport()->grab().toImage(); }

    struct Call {
        std::string what;
        std::int64_t id;
        QPoint at;
    };
    ChatState state;
    ThreadView thread;
    std::vector<Call> calls;
};

TEST_P(ThreadPointerTest, TheBarFollowsThePointerAndFadesOutWhereItWas) {
    const QImage rest = shot();
    const QRect other = barArea(0), own = barArea(1);
    std::vector<double> opening;
    QObject::connect(&thread.motions(), &RowMotions::stepped, &thread,
                     [&] { opening.push_back(thread.barMotion(row(0).key).opacity); });

    QTest::mouseMove(thread.viewport(), at(0, layout(0).bubble.center()));
    ASSERT_TRUE(waitUntil([&] { return barIs(0, 1); }));
    // It opened from nothing, never at once.
    ASSERT_FALSE(opening.empty());
    EXPECT_EQ(opening.front(), 0.0);
    EXPECT_NE(shot().copy(other), rest.copy(other));

    // Onto the own row: its bar opens, the other one's goes, taking no clicks while it fades.
    QTest::mouseMove(thread.viewport(), at(1, layout(1).bubble.center()));
    EXPECT_TRUE(layout(0).actionSlot.isEmpty());
    ASSERT_TRUE(waitUntil([&] { return barIs(0, 0) && barIs(1, 1); }));
    const QImage moved = shot();
    EXPECT_EQ(moved.copy(other), rest.copy(other));
    EXPECT_NE(moved.copy(own), rest.copy(own));

    // Off the view: nothing is left beside either bubble.
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&thread, &leave);
    ASSERT_TRUE(waitUntil([&] { return barIs(1, 0); }));
    EXPECT_EQ(shot(), rest);
}

TEST_P(ThreadPointerTest, ReactAndMoreHangFromTheBottomCentreOfTheirButton) {
    struct Case {
        int modelRow;
        QRectF BubbleLayout::*button;
        const char* hook;
    };
    const Case cases[] = {{0, &BubbleLayout::reactButton, "react"},
                          {0, &BubbleLayout::moreButton, "more"},
                          {1, &BubbleLayout::reactButton, "react"},
                          {1, &BubbleLayout::moreButton, "more"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.hook) + " of row " + std::to_string(c.modelRow));
        calls.clear();
        QTest::mouseMove(thread.viewport(), at(c.modelRow, layout(c.modelRow).bubble.center()));
        ASSERT_TRUE(waitUntil([&] { return barIs(c.modelRow, 1); }));
        const QRectF button = layout(c.modelRow).*c.button;
        const QPoint press = at(c.modelRow, button.topLeft() + QPointF(3, 3));
        QTest::mouseMove(thread.viewport(), press);
        QTest::mouseClick(thread.viewport(), Qt::LeftButton, {}, press);
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].what, c.hook);
        EXPECT_EQ(calls[0].id, c.modelRow + 1);
        const QPoint bottomCentre = at(c.modelRow, QPointF(button.center().x(), button.bottom()));
        EXPECT_LE((calls[0].at - thread.viewport()->mapToGlobal(bottomCentre)).manhattanLength(), 1);
    }
}

TEST_P(ThreadPointerTest, ADoubleClickOpensTheMenuAtTheWindowCentre) {
    const QPoint pointer = at(1, layout(1).bubble.topLeft() + QPointF(6, 6));
    QTest::mouseMove(thread.viewport(), pointer);
    QTest::mouseDClick(thread.viewport(), Qt::LeftButton, {}, pointer);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].what, "menu");
    EXPECT_EQ(calls[0].id, 2);
    EXPECT_EQ(calls[0].at, thread.mapToGlobal(thread.rect().center()));
    EXPECT_NE(calls[0].at, thread.viewport()->mapToGlobal(pointer));
}

TEST_P(ThreadPointerTest, APillGrowsWhileHoveredAndShrinksWhilePressed) {
    const QString key = row(0).key, thumbs = QString::fromUtf8(kThumbs);
    const auto scaleIs = [&](double scale) {
        return [&, scale] {
            return thread.pillScale(key, thumbs) == scale;
        };
    };
    QTest::mouseMove(thread.viewport(), at(0, layout(0).bubble.center()));
    const QPoint onPill = at(0, layout(0).pills.front().rect.center());
    QTest::mouseMove(thread.viewport(), onPill);
    ASSERT_TRUE(waitUntil(scaleIs(kPillHoveredScale)));
    EXPECT_EQ(thread.viewport()->cursor().shape(), Qt::PointingHandCursor);

    QTest::mousePress(thread.viewport(), Qt::LeftButton, {}, onPill);
    ASSERT_TRUE(waitUntil(scaleIs(kPillPressedScale)));
    QTest::mouseRelease(thread.viewport(), Qt::LeftButton, {}, onPill);
    ASSERT_TRUE(waitUntil(scaleIs(kPillHoveredScale)));
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].what, kThumbs);

    QTest::mouseMove(thread.viewport(), at(0, layout(0).bubble.topLeft() + QPointF(4, 4)));
    ASSERT_TRUE(waitUntil(scaleIs(1.0)));
    EXPECT_EQ(thread.viewport()->cursor().shape(), Qt::ArrowCursor);
}

INSTANTIATE_TEST_SUITE_P(Directions, ThreadPointerTest, ::testing::Values(Qt::LeftToRight, Qt::RightToLeft),
                         [](const auto& info) {
                             return std::string(info.param == Qt::LeftToRight ? "LeftToRight"
                                                                              : "RightToLeft");
                         });

}  // namespace
}  // namespace tandrell::chat::screens
