/*
 * Exercises the call bubble that floats over a page: when it appears, where a drag leaves it, what
 * its menu asks for, and how it shares presses and focus with the page below. SetUp() shows a
 * floater of 800 by 600 over a page with one text field; each test then publishes a call state and
 * works on the bubble with mouse events. The bubble exists only while a call is connected, so
 * tests fetch it through bubble() after settling.
 */
#include "calls/views/call_floater.h"
#include "calls/views/floating_call_bubble.h"
#include "views_fixture.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QVBoxLayout>

namespace tandrell::calls {
namespace {

using testkit::callRecord;
using testkit::waitUntil;

// A page background that counts the presses reaching it.
class CountingPage : public QWidget {
public:
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent* event) override {
        ++presses;
        // The base handler ignores the press, so it travels on to the parent as it would from a
        // plain widget.
        QWidget::mousePressEvent(event);
    }
};

class CallFloaterTest : public testkit::ViewsFixture {
protected:
    void SetUp() override {
        page = new CountingPage;
        field = new QLineEdit(page);
        field->setGeometry(10, 500, 300, 30);
        floater = std::make_unique<CallFloater>(page, services());
        floater->resize(800, 600);
        floater->show();
        // A fatal failure in SetUp() skips the test body, so no test sends events to a window that
        // never appeared.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(floater.get()));
    }
    FloatingCallBubble* bubble() const { return floater->bubble(); }
    void settle() { drain(); }

    CountingPage* page = nullptr;
    QLineEdit* field = nullptr;
    std::unique_ptr<CallFloater> floater;
};

TEST_F(CallFloaterTest, TheBubbleShowsOnlyWhileConnected) {
    for (const CallStatus status :
         {CallStatus::ringing, CallStatus::connecting, CallStatus::disconnecting, CallStatus::ended}) {
        publishCall(callRecord(status));
        settle();
        EXPECT_EQ(bubble(), nullptr) << core::models::jsonName(status);
    }
    publishCall(callRecord(CallStatus::connected));
    settle();
    ASSERT_NE(bubble(), nullptr);
    EXPECT_EQ(bubble()->position(), QPoint(20, 120));
    EXPECT_EQ(bubble()->pill()->pos(), QPoint(20, 120));
    publishCall(std::nullopt);
    settle();
    EXPECT_EQ(bubble(), nullptr);
}

TEST_F(CallFloaterTest, ADragFollowsWithACopyAndTheDropIsClampedInside) {
    publishCall(callRecord(CallStatus::connected));
    settle();
    ASSERT_NE(bubble(), nullptr);
    QWidget* pill = bubble()->pill();
    // In the pill's own coordinates, as are the event positions below; global positions are
    // derived from them.
    const QPoint grab(30, 20);
    QTest::mousePress(pill, Qt::LeftButton, {}, grab);
    // Built by hand so that the event carries the held left button, without which it would be a
    // plain hover. The pill starts at (20, 120), so a move by (40, 40) puts the copy at (60, 160).
    QMouseEvent move(QEvent::MouseMove, QPointF(grab + QPoint(40, 40)),
                     pill->mapToGlobal(QPointF(grab + QPoint(40, 40))), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(pill, &move);
    ASSERT_TRUE(bubble()->dragging());
    EXPECT_EQ(bubble()->ghost()->pos(), QPoint(60, 160)) << "held where it was grabbed";
    ASSERT_TRUE(waitUntil([&] { return bubble()->pillOpacity() == 0.0; })) << "its usual place stays empty";
    // Far past the bottom-right corner.
    const QPoint far = pill->mapFromGlobal(floater->mapToGlobal(QPoint(2000, 1500)));
    QMouseEvent farMove(QEvent::MouseMove, QPointF(far), pill->mapToGlobal(QPointF(far)), Qt::NoButton,
                        Qt::LeftButton, {});
    QApplication::sendEvent(pill, &farMove);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(far), pill->mapToGlobal(QPointF(far)),
                        Qt::LeftButton, Qt::NoButton, {});
    QApplication::sendEvent(pill, &release);
    EXPECT_FALSE(bubble()->dragging());
    // The same limits as in the clamp table below: 800 - 160 = 640 and 600 - 56 = 544.
    EXPECT_EQ(bubble()->position(), QPoint(800 - kBubbleClampWidth, 600 - kBubbleClampHeight));
    EXPECT_FALSE(bubble()->menuOpen()) << "a drag is not a tap";
    ASSERT_TRUE(waitUntil([&] { return bubble()->pillOpacity() == 1.0; }));
}

TEST(FloatingCallBubbleClampTest, DropsStayInsideAndNeverBelowZero) {
    struct Case {
        QPoint drop;
        QSize area;
        QPoint placed;
    };
    // The second row shows the room kept for the bubble, 160 by 56. In the last row the limits
    // would be 100 - 160 = -60 and 30 - 56 = -26, so zero has to win over the upper limit.
    const Case cases[] = {
        {{-50, -30}, {800, 600}, {0, 0}},
        {{700, 590}, {800, 600}, {640, 544}},
        {{300, 200}, {800, 600}, {300, 200}},
        {{50, 40}, {100, 30}, {0, 0}},  // an area smaller than the bubble
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FloatingCallBubble::clampedDrop(c.drop, c.area), c.placed);
    }
}

TEST_F(CallFloaterTest, TheMenuListsItsFourEntriesFollowingTheFlags) {
    publishCall(callRecord(CallStatus::connected), true, false);
    settle();
    ASSERT_NE(bubble(), nullptr);
    QTest::mouseClick(bubble()->pill(), Qt::LeftButton, {}, QPoint(30, 20));
    ASSERT_TRUE(bubble()->menuOpen());
    EXPECT_EQ(bubble()->menu()->pos(), QPoint(30, 177));
    EXPECT_EQ(bubble()->menuTexts(), (QStringList{"Go to call", "Mute", "End call", "Share screen"}));
    EXPECT_EQ(bubble()->menuIcons(),
              (QStringList{":/icons/filled_phone.svg", ":/icons/filled_mic.svg",
                           ":/icons/filled_call_end.svg", ":/icons/filled_screen_share.svg"}));
    // Entries are addressed by their place in the list: 0 goes to the call, 1 mutes, 2 ends, 3
    // shares the screen.
    bubble()->triggerMenuEntry(1);
    EXPECT_FALSE(bubble()->menuOpen());
    ASSERT_TRUE(waitUntil([&] { return mediaCalls == std::vector<std::string>{"mute u-1 on"}; }));

    // Sharing is a flag on the call record, while the muted state is passed to publishCall()
    // separately.
    AppCallData sharing = callRecord(CallStatus::connected);
    sharing.isScreenSharing = true;
    publishCall(sharing, true, true);
    settle();
    // Triggering an entry closed the menu, so it has to be opened again to read the new texts.
    QTest::mouseClick(bubble()->pill(), Qt::LeftButton, {}, QPoint(30, 20));
    EXPECT_EQ(bubble()->menuTexts(), (QStringList{"Go to call", "Unmute", "End call", "Stop sharing"}));
    EXPECT_EQ(bubble()->menuIcons()[1], ":/icons/filled_mic_off.svg");
    EXPECT_EQ(bubble()->menuIcons()[3], ":/icons/filled_stop_screen_share.svg");
    bubble()->triggerMenuEntry(1);
    ASSERT_TRUE(waitUntil([&] { return mediaCalls.size() == 2; }));
    EXPECT_EQ(mediaCalls.back(), "mute u-1 off");
}

TEST_F(CallFloaterTest, EndingAndGoingToTheCallFromTheMenu) {
    router->go(shell::paths::chats);
    publishCall(callRecord(CallStatus::connected));
    settle();
    QTest::mouseClick(bubble()->pill(), Qt::LeftButton, {}, QPoint(30, 20));
    bubble()->triggerMenuEntry(0);
    EXPECT_EQ(path(), shell::paths::call);
    EXPECT_EQ(router->stack().size(), 2u) << "pushed over the page";
    // Returns to the chats, so that ending the call is tested from an ordinary page.
    router->pop();

    QTest::mouseClick(bubble()->pill(), Qt::LeftButton, {}, QPoint(30, 20));
    bubble()->triggerMenuEntry(2);
    ASSERT_TRUE(waitUntil([&] { return !voip->events.empty(); }));
    EXPECT_EQ(voip->events.back(), "ended skip=1 endOnBackend=1") << "the engine's isLocal (idle here)";
    EXPECT_EQ(path(), shell::paths::chats) << "the page stays where it is";
}

TEST_F(CallFloaterTest, ABackgroundPressTakesTheFocusFromTheFieldAndStillReachesThePage) {
    publishCall(callRecord(CallStatus::connected));
    settle();
    // A widget has keyboard focus only in the active window, so hasFocus() could not become true
    // without this.
    floater->activateWindow();
    field->setFocus();
    ASSERT_TRUE(waitUntil([&] { return field->hasFocus(); }));
    // Presses go where the window would deliver them: the bubble's layer takes none outside the pill.
    const auto pressAt = [&](QPoint at) {
        QWidget* target = floater->childAt(at);
        // Leaves only the lambda when it fails; the test body would go on.
        ASSERT_NE(target, nullptr);
        QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(floater.get(), at));
    };
    // Clear of both the field (10 to 310 across, 500 to 530 down) and the bubble at (20, 120).
    pressAt(QPoint(600, 300));
    EXPECT_FALSE(field->hasFocus());
    EXPECT_EQ(page->presses, 1);
    QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(field->hasFocus()) << "a field still takes the focus on its own press";
    // Ten pixels inside the pill's corner, so the bubble takes the press and the page's count
    // stays at 1.
    pressAt(QPoint(30, 130));
    EXPECT_EQ(page->presses, 1) << "the bubble takes its own presses";
    EXPECT_TRUE(bubble()->menuOpen());
}

// A press inside a field's inner parts (a text editor's viewport takes no focus of its own) leaves the focus
// with the field that the press gave it to.
TEST_F(CallFloaterTest, APressInsideAFieldKeepsTheFocusItGave) {
    struct Case {
        const char* name;
        QWidget* field;
        QWidget* pressed;
    };
    auto* line = new QLineEdit(page);
    auto* editor = new QPlainTextEdit(page);
    line->setGeometry(10, 300, 300, 30);
    editor->setGeometry(10, 400, 300, 80);
    // Children added to a parent that is already visible stay hidden until they are shown.
    line->show();
    editor->show();
    const Case cases[] = {{"line edit", line, line}, {"text editor", editor, editor->viewport()}};
    for (const Case& c : cases) {
        floater->activateWindow();
        // Each round starts with the focus elsewhere, so the row's field can only have it through
        // the press.
        field->setFocus();
        ASSERT_TRUE(waitUntil([&] { return field->hasFocus(); })) << c.name;
        QTest::mouseClick(c.pressed, Qt::LeftButton, {}, QPoint(5, 5));
        EXPECT_TRUE(c.field->hasFocus()) << c.name;
        // Typed into whatever holds the focus, so the text also proves that the keyboard reaches
        // the pressed field.
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("ab"));
        EXPECT_EQ(c.field == line ? line->text() : editor->toPlainText(), QStringLiteral("ab")) << c.name;
    }
}

}  // namespace
}  // namespace tandrell::calls
