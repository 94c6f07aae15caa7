// The hover bar and the reaction pills follow real mouse events on the view.
#include "chat/screens/bubble/tests/bubble_fixture.h"
#include "chat/screens/conversation/thread_view.h"
#include "testing/support/animation_clock.h"
#include "testing/support/wait_for.h"

#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <algorithm>

namespace tandrell::chat::screens {
namespace {

using namespace testkit;
using tandrell::testkit::waitUntil;

// Sends mouse events to a shown two-row thread and checks what the view does with them: the bar
// beside a bubble, the hooks a click calls, and the scale and tint of the pills. The fixture turns
// a row's layout into viewport points for the events, and its hooks write what they are told into
// one list that the tests read. Animated values are awaited in real time, except in the tint test,
// which steps a clock by hand. Every test runs in both layout directions.
const char* const kThumbs = "\xF0\x9F\x91\x8D";
const char* const kHeart = "\xE2\x9D\xA4\xEF\xB8\x8F";

// Reactions by emoji, each by the clients listed (Ann is client 3).
using Reactions = std::vector<std::pair<const char*, std::vector<std::int64_t>>>;

// The count is taken from the client list, so the two agree. A reaction whose clients include kMe
// is the user's own; without a list the message gets one reaction, from client 3.
GetChatMessagesItem reacted(std::int64_t id, std::string text, bool own,
                            const Reactions& reactions = {{kThumbs, {3}}}) {
    auto message = textMessage(id, std::move(text), own);
    for (const auto& [emoji, clients] : reactions) {
        core::models::MessageReactionData data;
        data.count = std::int64_t(clients.size());
        for (const std::int64_t client : clients) {
            core::models::MessageReactor reactor;
            reactor.clientId = client;
            reactor.name = client == kMe ? "Me" : "Ann";
            data.reactors.push_back(reactor);
        }
        message.reactionsMap.insertOrAssign(emoji, data);
    }
    return message;
}

// Two rows, another participant's (with a pill) at the top and an own one below, in a shown view.
class ThreadPointerTest : public ::testing::TestWithParam<Qt::LayoutDirection> {
protected:
    // The hooks and the environment are in place before the state is applied, and the wait for
    // settled comes last, so a test starts with rows that have their final geometry. A failed
    // assertion here keeps the test body from running.
    void SetUp() override {
        state = stateWith(
            {reacted(1, "Hello, how can we help?", false), textMessage(2, "My order is late", true)});
        thread.resize(700, 400);
        thread.setLayoutDirection(GetParam());
        // The direction goes both to the widget and to the environment the bubbles are laid out
        // with.
        thread.setEnvironment(environment(false, 700, GetParam() == Qt::RightToLeft));
        // The backdrop is held at one moment, so grabs taken at different times can be compared
        // pixel by pixel.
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
        // The emoji itself is recorded as the name of the call; this hook gets no point, so the
        // point stays at its default.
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
        // Content coordinates are scaled, moved by the layout's origin and then by the row's
        // place, and rounded to a pixel. With the row at (0, 100), an origin of (10, 4) and a
        // scale of 0.5, content (20, 6) lands on (20, 107).
        const BubbleLayout& l = layout(modelRow);
        const QPoint top = thread.visualRect(thread.threadModel().index(modelRow)).topLeft();
        return top + (l.origin + l.scale * content).toPoint();
    }
    QRect barArea(int modelRow) {
        const BubbleLayout& l = layout(modelRow);
        return QRect(at(modelRow, l.actionBar.topLeft()), at(modelRow, l.actionBar.bottomRight()));
    }
    // Exact comparison works as a wait condition because the motion ends on exactly 0 or 1; both
    // values must have arrived.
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
    // The state last applied to the view. layout() passes it along with the view's rows, so a test
    // that applies another state stores it here too.
    ChatState state;
    ThreadView thread;
    // Filled in the order the hooks are called. A test that clicks more than once empties it
    // before each case.
    std::vector<Call> calls;
};

TEST_P(ThreadPointerTest, TheBarFollowsThePointerAndFadesOutWhereItWas) {
    const QImage rest = shot();
    // Both areas are fixed before any hover, so later grabs are compared at the same places
    // although a row's layout changes with its slot.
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
    // Checked without waiting: the slot closes with the move itself, while the fade has yet to
    // run.
    EXPECT_TRUE(layout(0).actionSlot.isEmpty());
    ASSERT_TRUE(waitUntil([&] { return barIs(0, 0) && barIs(1, 1); }));
    const QImage moved = shot();
    EXPECT_EQ(moved.copy(other), rest.copy(other));
    EXPECT_NE(moved.copy(own), rest.copy(own));

    // Off the view: nothing is left beside either bubble.
    QEvent leave(QEvent::Leave);
    // sendEvent delivers the leave before it returns, and to the view rather than its viewport,
    // where the moves went.
    QCoreApplication::sendEvent(&thread, &leave);
    ASSERT_TRUE(waitUntil([&] { return barIs(1, 0); }));
    EXPECT_EQ(shot(), rest);
}

TEST_P(ThreadPointerTest, ReactAndMoreHangFromTheBottomCentreOfTheirButton) {
    struct Case {
        int modelRow;
        // A pointer to member lets one loop read either button, from a layout fetched only once
        // the bar is open.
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
        // The press is near the button's corner, away from its bottom centre, so a hook given the
        // pointer's place instead would fail the check below.
        const QPoint press = at(c.modelRow, button.topLeft() + QPointF(3, 3));
        QTest::mouseMove(thread.viewport(), press);
        QTest::mouseClick(thread.viewport(), Qt::LeftButton, {}, press);
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].what, c.hook);
        EXPECT_EQ(calls[0].id, c.modelRow + 1);
        const QPoint bottomCentre = at(c.modelRow, QPointF(button.center().x(), button.bottom()));
        // at() rounds to whole pixels, so a difference of one pixel along one axis is accepted.
        EXPECT_LE((calls[0].at - thread.viewport()->mapToGlobal(bottomCentre)).manhattanLength(), 1);
    }
}

TEST_P(ThreadPointerTest, ADoubleClickOpensTheMenuAtTheWindowCentre) {
    const QPoint pointer = at(1, layout(1).bubble.topLeft() + QPointF(6, 6));
    QTest::mouseMove(thread.viewport(), pointer);
    QTest::mouseDClick(thread.viewport(), Qt::LeftButton, {}, pointer);
    // The presses that make up the double click must not call a hook of their own.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].what, "menu");
    EXPECT_EQ(calls[0].id, 2);
    EXPECT_EQ(calls[0].at, thread.mapToGlobal(thread.rect().center()));
    // The pointer is near the bubble's corner, so the centre cannot have come from it by chance.
    EXPECT_NE(calls[0].at, thread.viewport()->mapToGlobal(pointer));
}

TEST_P(ThreadPointerTest, APillGrowsWhileHoveredAndShrinksWhilePressed) {
    const QString key = row(0).key, thumbs = QString::fromUtf8(kThumbs);
    const auto scaleIs = [&](double scale) {
        // The scale is copied because the parameter is gone by the time waitUntil calls the check;
        // the key and the emoji live as long as the test.
        return [&, scale] {
            return thread.pillScale(key, thumbs) == scale;
        };
    };
    QTest::mouseMove(thread.viewport(), at(0, layout(0).bubble.center()));
    // Read after the bubble is hovered, so the point comes from the layout the row has under the
    // pointer.
    const QPoint onPill = at(0, layout(0).pills.front().rect.center());
    QTest::mouseMove(thread.viewport(), onPill);
    ASSERT_TRUE(waitUntil(scaleIs(kPillHoveredScale)));
    EXPECT_EQ(thread.viewport()->cursor().shape(), Qt::PointingHandCursor);

    QTest::mousePress(thread.viewport(), Qt::LeftButton, {}, onPill);
    ASSERT_TRUE(waitUntil(scaleIs(kPillPressedScale)));
    QTest::mouseRelease(thread.viewport(), Qt::LeftButton, {}, onPill);
    // The pointer is still over the pill, so letting go returns it to the hovered scale and not to
    // 1.
    ASSERT_TRUE(waitUntil(scaleIs(kPillHoveredScale)));
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].what, kThumbs);

    QTest::mouseMove(thread.viewport(), at(0, layout(0).bubble.topLeft() + QPointF(4, 4)));
    ASSERT_TRUE(waitUntil(scaleIs(1.0)));
    EXPECT_EQ(thread.viewport()->cursor().shape(), Qt::ArrowCursor);
}

// The clock of every animation is driven by hand, so the pill is seen at exact moments of its change.
TEST_P(ThreadPointerTest, TheOwnPillChangesColourOverItsTime) {
    struct Case {
        const char* what;
        Reactions before, after;
        const char* emoji;
        double from, to;  // the own tint
    };
    // The last case begins and ends at 1: a pill that was not there before has no earlier tint to
    // change from.
    const Case cases[] = {
        {"the user joins Ann's reaction", {{kThumbs, {3}}}, {{kThumbs, {3, kMe}}}, kThumbs, 0, 1},
        {"the user takes their reaction back", {{kThumbs, {3, kMe}}}, {{kThumbs, {3}}}, kThumbs, 1, 0},
        {"a new own pill shows as it is", {{kThumbs, {3}}}, {{kThumbs, {3}}, {kHeart, {kMe}}}, kHeart, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto show = [&](const Reactions& reactions) {
            state = stateWith({reacted(1, "Hello, how can we help?", false, reactions),
                               textMessage(2, "My order is late", true)});
            // The spy is made before the state is applied, so the signal cannot be missed.
            QSignalSpy settled(&thread, &ThreadView::settled);
            thread.apply(state);
            ASSERT_TRUE(settled.wait());
        };
        show(c.before);
        // Made after the first state has settled and before the second is applied, so the change
        // starts at moment 0 of the stepped clock. Each case gets its own.
        tandrell::testkit::AnimationClock clock;
        show(c.after);
        const QString key = row(0).key, emoji = QString::fromUtf8(c.emoji);
        // Looks the pill up in the current layout on every call. The emoji of each case is in its
        // second list, so the search finds it.
        const auto pill = [&]() -> const BubblePill& {
            const auto& pills = layout(0).pills;
            return *std::find_if(pills.begin(), pills.end(), [&](const auto& p) { return p.emoji == emoji; });
        };
        // The fill beside the count, clear of the border and the text.
        const auto fill = [&] {
            const QRectF box = pill().rect;
            return shot().pixelColor(at(0, QPointF(box.left() + 5, box.center().y())));
        };
        // Ownership follows the new state at once, while the tint is still at its start.
        EXPECT_EQ(pill().mine, c.to == 1);

        std::vector<double> tints;
        std::vector<QColor> fills;
        // Six samples, at 0 to 200 ms; the first is taken before any step and so shows the
        // starting tint.
        for (int moment = 0; moment <= 200; moment += 40) {
            if (moment > 0)
                clock.step(std::chrono::milliseconds(40));
            tints.push_back(thread.pillOwnTint(key, emoji));
            fills.push_back(fill());
        }
        const auto expected = [&](int i) {
            // The tint runs in a straight line and stops at its end. Going from 1 to 0, a quarter
            // of the duration gives 1 + (0 - 1) * 0.25 = 0.75.
            const double share = std::min(1.0, i * 40.0 / double(kPillTintDuration.count()));
            return c.from + (c.to - c.from) * share;
        };
        for (std::size_t i = 0; i < tints.size(); ++i)
            EXPECT_NEAR(tints[i], expected(int(i)), 1e-6) << "at " << i * 40 << " ms";
        // With nothing to change the colour must stay put, and the checks below, which ask for new
        // colours, do not apply.
        if (c.from == c.to) {
            for (const QColor& colour : fills) EXPECT_EQ(colour, fills.front());
            continue;
        }
        // A new colour at every moment on the way, then it holds once the time is over.
        for (std::size_t i = 0; i < 4; ++i) {
            if (i > 0) {
                EXPECT_NE(fills[i], fills[i - 1]) << "at " << i * 40 << " ms";
            }
            // Samples 0 to 3 must differ from the one at 160 ms, so the change has to be still
            // under way at 120 ms and finished by 160.
            EXPECT_NE(fills[i], fills[4]) << "at " << i * 40 << " ms";
        }
        EXPECT_EQ(fills[5], fills[4]);
    }
}

INSTANTIATE_TEST_SUITE_P(Directions, ThreadPointerTest, ::testing::Values(Qt::LeftToRight, Qt::RightToLeft),
                         [](const auto& info) {
                             // Test names may hold only letters and digits, so the direction is
                             // spelled out.
                             return std::string(info.param == Qt::LeftToRight ? "LeftToRight"
                                                                              : "RightToLeft");
                         });

}  // namespace
}  // namespace tandrell::chat::screens
