/*
 * Drives the incoming call dialog through its presenter, a router and an engine double whose phase
 * the tests set by hand. ring() puts the engine in the ringing phase and then asks for the dialog,
 * which goes away when the user answers or declines, when the phase moves on or when the presenter
 * dismisses it. Open dialogs are counted on the router's stack and not by their widgets, since a
 * closed widget can outlive its route. The name fallback and the avatar's ring values are checked
 * directly, without a route.
 */
#include "calls/views/incoming_call_dialog.h"
#include "calls/views/incoming_call_dialog_presenter.h"
#include "calls/views/round_action_button.h"
#include "platform/async/spawn.h"
#include "platform/ui/dialog_overlay.h"
#include "views_fixture.h"

#include <QLabel>
#include <QTest>

namespace tandrell::calls {
namespace {

using testkit::callRecord;
using testkit::waitUntil;

class IncomingCallDialogTest : public testkit::ViewsFixture {
protected:
    // The presenter gets a function because the fixture's SetUp has not run yet when this
    // constructor does; the services are collected at the time of use.
    IncomingCallDialogTest() : presenter([this] { return services(); }) {}

    // The phase comes first: a dialog opened while the engine is not ringing would have no reason
    // to stay. The task is spawned so that the test can act while the dialog is open.
    void ring(const AppCallData& call) {
        voip->setPhase(phase::Ringing{call});
        platform::async::spawn(presenter.showIncomingCallDesktopDialog(call), "dialog");
    }
    // The dialog routes on the stack.
    int dialogs() const {
        // Pages on the stack are passed over: the chats page with two dialogs on it gives 2.
        int count = 0;
        for (const platform::ui::RouteEntry& entry : router->stack()) {
            count += entry.kind == platform::ui::EntryKind::dialog ? 1 : 0;
        }
        return count;
    }
    // The dialog on screen (one that closed may linger until its deferred deletion).
    IncomingCallDesktopDialog* shown() const {
        for (IncomingCallDesktopDialog* dialog : view->findChildren<IncomingCallDesktopDialog*>()) {
            if (!dialog->closing()) {
                return dialog;
            }
        }
        return nullptr;
    }

    IncomingCallDialogPresenter presenter;
};

TEST_F(IncomingCallDialogTest, OneDialogAtATimeOnABarrierThatDoesNotCloseIt) {
    router->go(shell::paths::chats);
    drain();
    // Taken before the dialog opens, at a corner the card does not reach, so that the same pixel
    // can be compared once the barrier lies over it.
    const QColor page = view->grab().toImage().pixelColor(2, 2);
    ring(callRecord(CallStatus::ringing));
    ASSERT_TRUE(waitUntil([&] { return shown() != nullptr; }));
    EXPECT_TRUE(presenter.showing());
    AppCallData second = callRecord(CallStatus::ringing, "Second");
    // A different id makes this a second call and not a repeat of the first, and it still must not
    // open a dialog.
    second.uuid = "u-2";
    platform::async::spawn(presenter.showIncomingCallDesktopDialog(second), "second");
    drain();
    EXPECT_EQ(dialogs(), 1);
    EXPECT_EQ(shown()->displayName(), "Agent Smith") << "the first stays";

    auto* overlay = view->findChild<platform::ui::DialogOverlay*>();
    ASSERT_NE(overlay, nullptr);
    const QColor dimmed = view->grab().toImage().pixelColor(2, 2);
    // Black at 80 % leaves a fifth of each channel: a page value of 250 becomes 50, and the
    // tolerance of 2 absorbs rounding.
    EXPECT_NEAR(dimmed.red(), page.red() * 0.2, 2) << "black at 80 %";
    EXPECT_NEAR(dimmed.green(), page.green() * 0.2, 2);
    EXPECT_NEAR(dimmed.blue(), page.blue() * 0.2, 2);
    // The constant is an upper limit; the card may be narrower.
    EXPECT_LE(overlay->card()->width(), kIncomingCallCardWidth);
    QTest::mouseClick(overlay, Qt::LeftButton, {}, QPoint(3, 3));
    QTest::keyClick(overlay, Qt::Key_Escape);
    drain();
    EXPECT_EQ(dialogs(), 1) << "neither a click outside nor Escape closes it";
}

TEST_F(IncomingCallDialogTest, AcceptingAsksTheEngineAndGoesToTheCall) {
    router->go(shell::paths::chats);
    ring(callRecord(CallStatus::ringing));
    ASSERT_TRUE(waitUntil([&] { return shown() != nullptr; }));
    QTest::mouseClick(shown()->acceptButton(), Qt::LeftButton, {},
                      shown()->acceptButton()->rect().center() - QPoint(0, 10));
    // Compares the whole list, so a second accept or a stray reject fails as well.
    ASSERT_TRUE(waitUntil([&] { return voip->events == std::vector<std::string>{"accept"}; }));
    EXPECT_EQ(path(), shell::paths::call);
    // The engine double only records the request, so the test makes the phase change that a real
    // answer would bring. Both the route and the presenter's own flag must then be cleared, or the
    // next call could not ring.
    voip->setPhase(phase::Connecting{callRecord(CallStatus::connecting)});
    ASSERT_TRUE(waitUntil([&] { return dialogs() == 0 && !presenter.showing(); }));
}

// Declining on the call page leads to the chats, as there is no call left to show there. Declining
// on the settings leaves the user on the settings.
TEST_F(IncomingCallDialogTest, DecliningLeavesTheCallPageOnlyWhenOnIt) {
    struct Case {
        QString from;
        QString after;
    };
    for (const Case& c : {Case{shell::paths::call, shell::paths::chats},
                          Case{shell::paths::settings, shell::paths::settings}}) {
        SCOPED_TRACE(c.from.toStdString());
        // The engine double is shared by both cases. Without clearing it, the second case would
        // find two rejects where it expects one.
        voip->events.clear();
        voip->setPhase(phase::Idle{});
        router->go(c.from);
        ring(callRecord(CallStatus::ringing));
        ASSERT_TRUE(waitUntil([&] { return shown() != nullptr; }));
        shown()->declineButton()->click();
        ASSERT_TRUE(waitUntil([&] { return !presenter.showing(); }));
        EXPECT_EQ(dialogs(), 0);
        // The dialog may be gone before the reject reaches the engine, so the request has its own
        // wait.
        ASSERT_TRUE(waitUntil([&] { return !voip->events.empty(); }));
        EXPECT_EQ(voip->events, std::vector<std::string>{"reject isLocal=1 endOnBackend=1"});
        EXPECT_EQ(path(), c.after);
        drain();
    }
}

TEST_F(IncomingCallDialogTest, LeavingTheRingingPhaseClosesOnlyThisDialog) {
    router->go(shell::paths::chats);
    ring(callRecord(CallStatus::ringing));
    ASSERT_TRUE(waitUntil([&] { return shown() != nullptr; }));
    // Another dialog on top of it (the consent dialog, say) must stay.
    platform::async::spawn(router->showDialog([](const platform::ui::DialogHandle&) { return new QWidget; }),
                           "other");
    ASSERT_EQ(dialogs(), 2);
    // The key identifies the upper dialog. Had the call dialog closed by popping the top entry,
    // this one would have vanished and the ringing one stayed, with the count still at 1.
    const std::uint64_t other = router->stack().back().key;
    voip->setPhase(phase::Ended{callRecord(CallStatus::ended)});  // the agent hung up while it rang
    ASSERT_TRUE(waitUntil([&] { return !presenter.showing(); }));
    ASSERT_EQ(dialogs(), 1);
    EXPECT_EQ(router->stack().back().key, other);
    EXPECT_EQ(path(), shell::paths::chats);
}

TEST_F(IncomingCallDialogTest, DismissalClosesThisDialogByIdentityAndNothingWithoutOne) {
    router->go(shell::paths::chats);
    // With no dialog open a blind pop would take the chats page itself, the only entry on the
    // stack.
    presenter.dismissIncomingCallDesktopDialog();
    EXPECT_EQ(router->stack().size(), 1u) << "nothing to pop";

    ring(callRecord(CallStatus::ringing));
    ASSERT_TRUE(waitUntil([&] { return shown() != nullptr; }));
    platform::async::spawn(router->showDialog([](const platform::ui::DialogHandle&) { return new QWidget; }),
                           "other");
    const std::uint64_t other = router->stack().back().key;
    presenter.dismissIncomingCallDesktopDialog();
    ASSERT_TRUE(waitUntil([&] { return !presenter.showing(); }));
    EXPECT_EQ(router->stack().back().key, other);
}

// The router still exists but has no view to show a dialog in. The presenter must give up without
// leaving its showing flag set, as that flag would block later calls.
TEST_F(IncomingCallDialogTest, NoDialogBeforeTheInterfaceIsBuilt) {
    view.reset();  // the navigator key has no context now
    platform::async::spawn(presenter.showIncomingCallDesktopDialog(callRecord(CallStatus::ringing)),
                           "dialog");
    drain();
    EXPECT_FALSE(presenter.showing());
    EXPECT_EQ(dialogs(), 0);
}

TEST_F(IncomingCallDialogTest, DisplayNamesFallBackFromCallerToClientToCaller) {
    struct Case {
        std::optional<std::string> caller;
        std::optional<std::string> client;
        const char* shown;
    };
    // Names are trimmed, and one that is blank after trimming counts as missing: "   " falls
    // through to the client's name, and " " with "  " ends at the fixed word.
    const Case cases[] = {
        {"  Agent Smith ", "Client", "Agent Smith"},    {"   ", "  Client Jones ", "Client Jones"},
        {std::nullopt, "Client Jones", "Client Jones"}, {" ", "  ", "caller"},
        {std::nullopt, std::nullopt, "caller"},         {"<b>Mallory</b>", std::nullopt, "<b>Mallory</b>"},
    };
    for (const Case& c : cases) {
        AppCallData call = callRecord(CallStatus::ringing, c.caller);
        call.clientName = c.client;
        IncomingCallDesktopDialog dialog(call, services(), {});
        EXPECT_EQ(dialog.displayName(), QString::fromLatin1(c.shown));
        // A label left to detect its format would render the tags in the last case as bold text.
        // Plain text shows a caller's name exactly as it was sent.
        EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("IncomingCallName"))->textFormat(), Qt::PlainText);
    }
}

TEST(PulsingAvatarTest, RingsGrowAndFadeHalfAPeriodApart) {
    struct Case {
        double value, offset, scale, opacity;
    };
    // The phase is the fractional part of value plus offset; the scale is 0.85 + 0.55 * phase and
    // the opacity 0.35 * (1 - phase). For 0.75 and 0.5 the sum 1.25 wraps to 0.25, giving 0.9875
    // and 0.2625. The last row sits just before the wrap, where the ring is largest and almost
    // invisible.
    const Case cases[] = {
        {0.0, 0.0, 0.85, 0.35},
        {0.0, 0.5, 0.85 + 0.275, 0.175},
        {0.5, 0.5, 0.85, 0.35},
        {0.75, 0.5, 0.85 + 0.1375, 0.2625},
        {0.999, 0.0, 0.85 + 0.55 * 0.999, 0.35 * 0.001},
    };
    for (const Case& c : cases) {
        const PulsingAvatar::Ring ring = PulsingAvatar::ringAt(c.value, c.offset);
        EXPECT_NEAR(ring.scale, c.scale, 1e-9) << c.value << " " << c.offset;
        EXPECT_NEAR(ring.opacity, c.opacity, 1e-9) << c.value << " " << c.offset;
    }
}

}  // namespace
}  // namespace tandrell::calls
