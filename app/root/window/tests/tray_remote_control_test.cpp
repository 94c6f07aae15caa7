/*
 * Checks that the tray offers to stop remote control just while a grant stands, and that choosing
 * it ends the whole session. The fixture signs in, places a call on the API double and connects
 * the tray to a consent object through followRemoteControl. From then on the tests change the
 * grant or click a menu entry, and read the effect from the menu, the scripted share and the
 * requests the server received.
 */
#include "api_harness.h"
#include "calls/call_cubit.h"
#include "calls/control/remote_control_consent.h"
#include "calls/control/remote_control_grant.h"
#include "platform/state/memory_hydrated_storage.h"
#include "root/window/desktop_tray.h"
#include "root/window/remote_control_tray_entry.h"
#include "scripted_share.h"
#include "testing/calls/call_scenario.h"

#include <algorithm>

namespace tandrell::shell {
namespace {

using tandrell::testkit::waitUntil;

// The tray (never shown: no system tray here) following a consent flow against the API double.
class TrayRemoteControl : public core::testkit::ApiHarness {
protected:
    void SetUp() override {
        ApiHarness::SetUp();
        tandrell::testkit::CallScenario scenario(server, signIn());
        call = scenario.place().toStdString();
        callCubit = std::make_unique<calls::CallCubit>(repository, logger, storage);
        calls::RemoteControlConsent::Options options;
        // Reports the placed call as the live one throughout the test.
        options.liveCallId = [this]() -> std::optional<std::string> {
            return call;
        };
        consent = std::make_unique<calls::RemoteControlConsent>(repository, *callCubit, grant, share, logger,
                                                                options);
        followRemoteControl(tray, *consent);
    }
    // The consent refers to the call cubit, the grant and the share, so it goes first, while they
    // still exist.
    void TearDown() override { consent.reset(); }

    bool offersStop() const {
        const auto entries = tray.menu().entries();
        return std::any_of(entries.begin(), entries.end(),
                           [](const TrayMenuEntry& e) { return e.key == TrayMenu::kStopRemoteControl; });
    }
    // The signal is emitted by hand, and last, so that whoever reacts to it finds the share and
    // the grant already in place.
    void grantControl() {
        share.sharing = true;
        grant.grant(call);
        Q_EMIT consent->grantChanged(true);
    }

    std::string call;
    std::shared_ptr<platform::state::MemoryHydratedStorage> storage =
        std::make_shared<platform::state::MemoryHydratedStorage>();
    std::unique_ptr<calls::CallCubit> callCubit;
    calls::RemoteControlGrant grant;
    calls::testkit::ScriptedShare share;
    DesktopTray tray{nullptr, [] {
                         return false;
                     }};
    std::unique_ptr<calls::RemoteControlConsent> consent;
};

TEST_F(TrayRemoteControl, TheStopEntryIsThereOnlyWhileGranted) {
    EXPECT_FALSE(offersStop());
    grantControl();
    EXPECT_TRUE(offersStop());
    const auto entries = tray.menu().entries();
    // Position 2 is right after show and settings, ahead of the separator.
    EXPECT_EQ(entries.at(2).labelKey, QStringLiteral("trayStopRemoteControl"));
    grant.clear();
    EXPECT_FALSE(offersStop());
}

TEST_F(TrayRemoteControl, ItsClickEndsShareAndGrantAndTellsTheServerOnce) {
    grantControl();
    const int id = tray.menu().idOf(QString::fromLatin1(TrayMenu::kStopRemoteControl));
    // idOf gives 0 for an entry that is not shown, and clicking that number would test nothing.
    ASSERT_NE(id, 0);
    tray.onMenuItemClick(id);
    // Reuses the number taken earlier, as a click on a menu that was already open would. It must
    // cause neither a second disposal nor a second request.
    tray.onMenuItemClick(id);  // a second stop meanwhile
    ASSERT_TRUE(waitUntil([&] { return !server.requestsTo(QStringLiteral("/remoteControlEnded")).empty(); }));
    EXPECT_EQ(share.disposals, 1);
    EXPECT_FALSE(consent->granted());
    EXPECT_FALSE(offersStop());
    const auto ended = server.requestsTo(QStringLiteral("/remoteControlEnded"));
    EXPECT_EQ(ended.size(), 1u);
    EXPECT_EQ(ended.at(0).json->value("reason", ""), "stopped_from_foreground_notification");
    EXPECT_EQ(ended.at(0).json->value("callId", ""), call);
}

}  // namespace
}  // namespace tandrell::shell
