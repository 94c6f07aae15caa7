/*
 * Drives a CallDesktopView through published call states and checks both what it shows and what it
 * asks for. publishCall() feeds a state in, settle() lets the page react, and the checks then read
 * the current panel. In the other direction a click leaves its trace in voip->events or
 * mediaCalls, which may fill later, so the tests wait with waitUntil() before they read the last
 * entry. Navigation is read from the router's path.
 */
#include "calls/views/call_desktop_view.h"
#include "calls/views/call_action_button.h"
#include "calls/views/call_duration_counter.h"
#include "calls/views/call_in_app_routing.h"
#include "calls/views/call_video_grid.h"
#include "calls/views/round_action_button.h"
#include "platform/rtc/remote_track.h"
#include "platform/rtc/video_renderer.h"
#include "shell/theme/app_colors_context.h"
#include "views_fixture.h"

#include <QLabel>
#include <QTest>

namespace tandrell::calls {
namespace {

using testkit::callRecord;
using testkit::waitUntil;

class CallDesktopViewTest : public testkit::ViewsFixture {
protected:
    std::unique_ptr<CallDesktopView> makeView() {
        auto page = std::make_unique<CallDesktopView>(services());
        page->resize(900, 640);
        page->show();
        return page;
    }
    void settle() {
        drain();
        // Even a wait of 0 processes pending events, so what drain() leaves posted is handled
        // before the checks.
        QTest::qWait(0);
    }
};

// One page lives through all the rows, so each row also tests the change from the row before it. A
// missing caller name reads differently by status: "Incoming call" while ringing, "caller" while
// connecting, and nothing once connected.
TEST_F(CallDesktopViewTest, PanelAndNameByStatus) {
    struct Case {
        std::optional<CallStatus> status;  // none: no call
        std::optional<std::string> caller;
        CallPanelKind panel;
        QString name;
    };
    using S = CallStatus;
    using K = CallPanelKind;
    const std::vector<Case> cases = {
        {S::ringing, "Agent Smith", K::ringing, "Agent Smith"},
        {S::ringing, std::nullopt, K::ringing, "Incoming call"},
        {S::connecting, "Agent Smith", K::connecting, "Agent Smith"},
        {S::connecting, std::nullopt, K::connecting, "caller"},
        {S::connected, "Agent Smith", K::connected, "Agent Smith"},
        {S::connected, std::nullopt, K::connected, ""},
        {S::disconnecting, "Agent Smith", K::connected, "Agent Smith"},
        {S::idle, "Agent Smith", K::none, ""},
        {S::ended, "Agent Smith", K::none, ""},
        {S::rejected, "Agent Smith", K::none, ""},
    };
    auto page = makeView();
    for (const Case& c : cases) {
        // The status is dereferenced without a test, so a row must always set one; the state
        // without a call is checked after the loop.
        SCOPED_TRACE(std::string(core::models::jsonName(*c.status)) + (c.caller ? " named" : " unnamed"));
        publishCall(callRecord(*c.status, c.caller));
        settle();
        EXPECT_TRUE(page->showsCall());
        EXPECT_EQ(page->placeholder(), nullptr);
        EXPECT_NE(page->routing(), nullptr) << "the routing listener comes with the call page";
        // Fatal on a mismatch, because the casts below choose their checks by the panel that is
        // really there.
        ASSERT_EQ(page->panelKind(), c.panel);
        if (auto* ringing = qobject_cast<RingingCallPanel*>(page->panel())) {
            EXPECT_EQ(ringing->nameText(), c.name);
        } else if (auto* connecting = qobject_cast<ConnectingCallPanel*>(page->panel())) {
            EXPECT_EQ(connecting->nameText(), c.name);
        } else if (auto* connected = qobject_cast<ConnectedCallPanel*>(page->panel())) {
            EXPECT_EQ(connected->nameText(), c.name);
            EXPECT_EQ(connected->stateLine(),
                      c.status == S::disconnecting ? "Hanging up..." : "Call in progress");
        } else {
            // Idle, ended and rejected come here: the record still counts as a call, so
            // showsCall() holds and there is no placeholder, yet no panel is shown. The row's name
            // is not compared.
            EXPECT_EQ(page->panel(), nullptr) << "background and video only";
        }
    }
    // Only the absence of a record, not a finished status, brings back the placeholder.
    publishCall(std::nullopt);
    settle();
    EXPECT_FALSE(page->showsCall());
    ASSERT_NE(page->placeholder(), nullptr);
    QStringList texts;
    // Labels without text are skipped and the others compared in child order, so the title has to
    // come before the hint.
    for (const QLabel* label : page->placeholder()->findChildren<QLabel*>()) {
        if (!label->text().isEmpty()) {
            texts << label->text();
        }
    }
    EXPECT_EQ(texts, (QStringList{"No active call", "Incoming calls from your support agent appear here."}));
}

TEST_F(CallDesktopViewTest, RingingButtonsAnswerOrDeclineAndDeclineLeavesForTheChats) {
    // Starting on the call path makes both outcomes visible: accepting must leave the path alone
    // and declining must change it.
    router->go(shell::paths::call);
    auto page = makeView();
    publishCall(callRecord(CallStatus::ringing));
    settle();
    auto* ringing = qobject_cast<RingingCallPanel*>(page->panel());
    ASSERT_NE(ringing, nullptr);
    ringing->acceptButton()->click();
    ASSERT_TRUE(waitUntil([&] { return voip->events.size() == 1; }));
    EXPECT_EQ(voip->events.back(), "accept");
    EXPECT_EQ(path(), shell::paths::call) << "accepting stays";
    // The test publishes nothing between the two clicks, so it declines from the same panel it
    // accepted on.
    ringing->declineButton()->click();
    ASSERT_TRUE(waitUntil([&] { return voip->events.size() == 2; }));
    EXPECT_EQ(voip->events.back(), "reject isLocal=1 endOnBackend=1");
    // The path is read without a wait, so the page must have navigated by the time the rejection
    // is recorded.
    EXPECT_EQ(path(), shell::paths::chats);
}

TEST_F(CallDesktopViewTest, ConnectedControlsCallTheEngineAndFollowTheState) {
    router->go(shell::paths::call);
    auto page = makeView();
    // The last argument carries the muted state: false here gives the label "Mute", and true
    // further down gives "Unmute".
    publishCall(callRecord(CallStatus::connected), true, false);
    settle();
    auto* connected = qobject_cast<ConnectedCallPanel*>(page->panel());
    ASSERT_NE(connected, nullptr);
    EXPECT_EQ(connected->muteButton()->text(), "Mute");
    EXPECT_EQ(connected->muteButton()->iconPath(), ":/icons/filled_mic.svg");
    connected->muteButton()->click();
    ASSERT_TRUE(waitUntil([&] { return mediaCalls == std::vector<std::string>{"mute u-1 on"}; }));

    publishCall(callRecord(CallStatus::connected), true, true);
    settle();
    // Fatal, because the pointer is used to the end of the test and would dangle if the page had
    // replaced its panel.
    ASSERT_EQ(page->panel(), connected) << "the same call keeps its panel (and its counter)";
    EXPECT_EQ(connected->muteButton()->text(), "Unmute");
    EXPECT_EQ(connected->muteButton()->iconPath(), ":/icons/filled_mic_off.svg");
    connected->muteButton()->click();
    ASSERT_TRUE(waitUntil([&] { return mediaCalls.size() == 2; }));
    EXPECT_EQ(mediaCalls.back(), "mute u-1 off") << "each tap asks for the opposite";

    EXPECT_EQ(connected->shareButton()->text(), "Share screen");
    connected->shareButton()->click();
    ASSERT_TRUE(waitUntil([&] { return mediaCalls.size() == 3; }));
    EXPECT_EQ(mediaCalls.back(), "toggleScreenSharing");

    // Edits a copy of the cubit's current state, so the connected call stays in it; ongoingCall
    // can be dereferenced because a record was published above.
    CallState loading = callCubit->state();
    loading.isScreenSharingLoading = true;
    loading.ongoingCall->isScreenSharing = true;
    callCubit->emit(loading);
    settle();
    EXPECT_TRUE(connected->shareButton()->busy());
    EXPECT_EQ(connected->shareButton()->text(), "Stop sharing");
    // The busy button is tried both ways, with a mouse click delivered as events and with click()
    // called directly. Neither may add to the three calls recorded so far: mute on, mute off and
    // the sharing toggle.
    QTest::mouseClick(connected->shareButton(), Qt::LeftButton, {},
                      QPoint(connected->shareButton()->width() / 2, 30));
    connected->shareButton()->click();
    settle();
    EXPECT_EQ(mediaCalls.size(), 3u) << "a busy button is deaf to taps";

    // Hanging up from the page records skip=0 and also leaves for the chats.
    connected->endButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !voip->events.empty(); }));
    EXPECT_EQ(voip->events.back(), "ended skip=0 endOnBackend=1");
    EXPECT_EQ(path(), shell::paths::chats);
}

TEST_F(CallDesktopViewTest, BackLeavesTheCallRunningAndClearsTheFlag) {
    router->go(shell::paths::call);
    auto page = makeView();
    publishCall(callRecord(CallStatus::connected), true);
    settle();
    auto* connected = qobject_cast<ConnectedCallPanel*>(page->panel());
    ASSERT_NE(connected, nullptr);
    EXPECT_EQ(connected->backButton()->toolTip(), "Back to chats (the call continues)");
    static_cast<QAbstractButton*>(connected->backButton())->click();
    // The path has to change within the click itself, while the flag may be cleared later and is
    // waited for.
    EXPECT_EQ(path(), shell::paths::chats);
    ASSERT_TRUE(waitUntil([&] { return !callCubit->state().showCallScreen; }));
    // Neither a hang-up nor a rejection may reach the engine: leaving the page is only navigation.
    EXPECT_TRUE(voip->events.empty());
}

TEST_F(CallDesktopViewTest, TheCounterFreezesWhileHangingUpOnTheSamePanel) {
    auto page = makeView();
    publishCall(callRecord(CallStatus::connected));
    settle();
    auto* connected = qobject_cast<ConnectedCallPanel*>(page->panel());
    ASSERT_NE(connected, nullptr);
    EXPECT_TRUE(connected->counter()->isLive());
    publishCall(callRecord(CallStatus::disconnecting));
    settle();
    // The panel must be the same object, since a new one would bring a new counter that had never
    // seen the connected moment and so had nothing to freeze.
    ASSERT_EQ(page->panel(), connected);
    EXPECT_FALSE(connected->counter()->isLive());
    // Asks about visibility relative to the panel, so the result does not depend on whether the
    // panel itself is on screen.
    EXPECT_TRUE(connected->counter()->isVisibleTo(connected));
}

// The router builds a page before it places it, and the theme can change while the page shows: each panel
// takes the page's colours from the theme it shows in, never the light one it was built outside of.
TEST_F(CallDesktopViewTest, PanelsTakeTheColoursOfTheThemeTheyShowIn) {
    struct Case {
        CallStatus status;
        QString line;  // a text drawn in the page's text colour
    };
    const Case cases[] = {{CallStatus::ringing, "Agent Smith"},
                          {CallStatus::connecting, "Agent Smith"},
                          {CallStatus::connected, "Call in progress"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(core::models::jsonName(c.status));
        // The state goes out before the page exists, so the page has to pick up the current call
        // by itself.
        publishCall(callRecord(c.status));
        QWidget root;
        root.resize(900, 640);
        shell::AppColorsContext::install(&root, shell::darkTheme());
        // Built and settled without a parent, so its panel exists before the page can see the dark
        // theme on root. setParent() then hands it over to root, which deletes it at the end of
        // the round.
        auto* page = new CallDesktopView(services());
        settle();
        page->setParent(&root);
        page->resize(root.size());
        root.show();
        settle();
        // Searches again on each call, so it also finds the label of a rebuilt panel. With no
        // matching label it returns an invalid colour, which fails the comparison instead of
        // passing unnoticed.
        const auto lineColour = [&] {
            for (const QLabel* label : page->findChildren<QLabel*>()) {
                if (label->text() == c.line) {
                    return label->palette().color(QPalette::WindowText);
                }
            }
            return QColor();
        };
        for (const shell::AppTheme* theme : {&shell::darkTheme(), &shell::lightTheme()}) {
            SCOPED_TRACE(theme == &shell::darkTheme() ? "dark" : "light");
            // The dark theme is installed already, so the first pass tests the move under root
            // alone; the second changes the theme while the page shows.
            if (theme != &shell::darkTheme()) {
                shell::AppColorsContext::install(&root, *theme);
                settle();
            }
            const QColor onPage = theme->colorScheme.onPrimary;
            EXPECT_EQ(lineColour(), onPage);
            // Null for the ringing and connecting rows, which check the label's colour only.
            if (auto* connected = qobject_cast<ConnectedCallPanel*>(page->panel())) {
                EXPECT_EQ(connected->shareButton()->background(), onPage);
                EXPECT_EQ(connected->muteButton()->background(), onPage);
            }
        }
    }
}

TEST_F(CallDesktopViewTest, BadgesOutboundFirstTenApart) {
    // Declared before the page because the badge factory writes to it by reference.
    std::vector<bool> asked;
    CallViewServices withBadges = services();
    withBadges.qualityBadge = [&asked](bool outbound, QWidget* parent) -> QWidget* {
        asked.push_back(outbound);
        auto* badge = new QLabel(outbound ? "out" : "in", parent);
        badge->setFixedSize(60, 20);
        return badge;
    };
    CallDesktopView page(withBadges);
    page.resize(900, 640);
    page.show();
    publishCall(callRecord(CallStatus::connected));
    settle();
    auto* connected = qobject_cast<ConnectedCallPanel*>(page.panel());
    ASSERT_NE(connected, nullptr);
    // Comparing the whole list also shows that the factory ran exactly once for each direction.
    EXPECT_EQ(asked, (std::vector<bool>{true, false}));
    const QList<QLabel*> badges = connected->badges()->findChildren<QLabel*>();
    ASSERT_EQ(badges.size(), 2);
    // QRect::right() is the last pixel inside, hence the extra 1: with 60 wide badges, a first one
    // at 0 ends at 59 and a second at 70 gives 70 - 59 - 1 = 10.
    EXPECT_EQ(badges[1]->geometry().left() - badges[0]->geometry().right() - 1, 10);
}

TEST_F(CallDesktopViewTest, VideoTilesTwoPerRowRebuiltOnlyForNewRenderers) {
    auto page = makeView();
    publishCall(callRecord(CallStatus::connected));
    settle();
    CallVideoGrid* grid = page->videoGrid();
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->tileCount(), 0);
    std::vector<std::shared_ptr<platform::rtc::VideoRenderer>> renderers;
    // A copy of the current state, so publishing it adds renderers without losing the connected
    // call.
    VoipState next = voip->state();
    for (int i = 0; i < 5; ++i) {
        renderers.push_back(std::make_shared<platform::rtc::VideoRenderer>());
        next.remoteRenderers["m" + std::to_string(i)] = renderers.back();
    }
    voip->publish(next);
    ASSERT_TRUE(waitUntil([&] { return grid->tileCount() == 5; }));
    // Taken after the first layout, so the later check is about a change and not about how many
    // rebuilds it took to get here.
    const int rebuilds = grid->rebuilds();
    EXPECT_EQ(grid->rowCount(), 3);
    // The page is 900 by 640. Two columns are 450 wide; three rows of 640 / 3 round down to 213,
    // and the last takes the remainder: 640 - 426 = 214. The fifth tile keeps half the width
    // although it is alone in its row.
    EXPECT_EQ(grid->tileRect(0), QRect(0, 0, 450, 213));
    EXPECT_EQ(grid->tileRect(1), QRect(450, 0, 450, 213));
    EXPECT_EQ(grid->tileRect(4), QRect(0, 426, 450, 214));

    voip->setPhase(phase::InCall{callRecord(CallStatus::connected)});  // same renderers, another state
    settle();
    EXPECT_EQ(grid->rebuilds(), rebuilds);
    next = voip->state();
    // The renderers vector still holds the erased one, so the tile goes because its entry left the
    // map and not because the object died.
    next.remoteRenderers.erase("m4");
    voip->publish(next);
    ASSERT_TRUE(waitUntil([&] { return grid->tileCount() == 4; }));
    EXPECT_EQ(grid->rowCount(), 2);
}

}  // namespace
}  // namespace tandrell::calls
