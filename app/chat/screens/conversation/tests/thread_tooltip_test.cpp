// A reaction pill's reactors show after the pointer rests on it, through real mouse events on the view.
#include "chat/screens/bubble/tests/bubble_fixture.h"
#include "chat/screens/conversation/thread_view.h"
#include "testing/support/wait_for.h"

#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QToolTip>

#include <gtest/gtest.h>

namespace tandrell::chat::screens {
namespace {

using namespace testkit;

TEST(ThreadToolTips, APillNamesItsReactorsAfterTheRest) {
    auto reacted = textMessage(1, "Great, thank you!");
    core::models::MessageReactionData thumbs;
    thumbs.count = 2;
    core::models::MessageReactor ann;
    ann.clientId = 3;
    ann.name = "Ann";
    // This reactor has an id but no name, so the tooltip has to fall back on the translated key.
    core::models::MessageReactor unnamed;
    unnamed.clientId = 4;
    thumbs.reactors = {ann, unnamed};
    reacted.reactionsMap.insertOrAssign("\xF0\x9F\x91\x8D", thumbs);
    const ChatState state = stateWith({reacted});

    ThreadView thread;
    thread.resize(600, 400);
    BubbleEnvironment env = environment();
    // Any other key comes back as itself, so a look-up under a wrong key would show in the text
    // compared below.
    env.translate = [](const QString& key) {
        return key == QLatin1String("unknownCaller") ? QStringLiteral("Unknown caller") : key;
    };
    thread.setEnvironment(env);
    thread.apply(state);
    QSignalSpy settled(&thread, &ThreadView::settled);
    thread.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&thread));
    // The spy's wait takes only a signal that arrives while it waits, so a layout is asked for
    // here, once the window is exposed.
    thread.scheduleLayout();
    ASSERT_TRUE(settled.wait());

    const ThreadRow& row = thread.threadModel().row(0);
    const BubbleLayout* layout =
        thread.layouts().layout(row, state, thread.viewState(row.key), thread.width());
    ASSERT_NE(layout, nullptr);
    ASSERT_EQ(layout->pills.size(), 1u);
    const QPoint rowTop = thread.visualRect(thread.threadModel().index(0)).topLeft();
    // The pill's rect is in unscaled layout units: its centre is scaled first, then moved by the
    // bubble's origin and the row's corner. With scale 2, centre (30, 10) and origin (8, 4) the
    // point is (68, 24) within the row.
    const QPointF pillCentre = layout->origin + layout->pills.front().rect.center() * layout->scale;
    const QPoint onPill = rowTop + pillCentre.toPoint();

    // Held back while the pointer has not rested long enough; then the names, the unnamed one as the
    // translation says.
    thread.setToolTipDelay(std::chrono::hours(1));
    QTest::mouseMove(thread.viewport(), onPill);
    QCoreApplication::processEvents();
    EXPECT_FALSE(QToolTip::isVisible());
    // No mouse event follows: the pointer still rests on the pill, so the new delay alone has to
    // bring the tooltip.
    thread.setToolTipDelay(kPillToolTipDelay);
    ASSERT_TRUE(tandrell::testkit::waitUntil([] { return QToolTip::isVisible(); }));
    EXPECT_EQ(QToolTip::text(), QStringLiteral("Ann, Unknown caller"));

    // Off the pill, it goes.
    QTest::mouseMove(thread.viewport(), QPoint(2, 2));
    // Qt may hide a tooltip a little after it is told to, hence the polling.
    ASSERT_TRUE(tandrell::testkit::waitUntil([] { return !QToolTip::isVisible(); }));
}

}  // namespace
}  // namespace tandrell::chat::screens
