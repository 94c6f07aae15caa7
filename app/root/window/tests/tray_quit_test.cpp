// The tray's quit entry ends the engine's main loop with exit code 0, the way the host program returns it.
#include <gtest/gtest.h>

#include <QTimer>

#include "engine_fixture.h"
#include "root/window/desktop_tray.h"
#include "testing/support/wait_for.h"

namespace tandrell::shell {
namespace {

TEST(TrayQuitTest, QuitEndsTheMainLoopWithZero) {
    auto& fixture = testkit::EngineFixture::instance();
    auto client = fixture.makeClient();
    DesktopWindow desktop(client.get(), [] { return false; });
    DesktopTray tray(&desktop);
    tandrell::testkit::waitFor(tray.initTray());

    QTimer::singleShot(0, [&] { tray.onMenuItemClick(tray.menu().idOf(TrayMenu::kQuit)); });
    // The host runs this loop and returns its code from main.
    EXPECT_EQ(ue_run_main_loop(), 0);
    EXPECT_EQ(tray.trayIcon(), nullptr);
}

}  // namespace
}  // namespace tandrell::shell
