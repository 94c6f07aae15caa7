// The tray icon on a real X display served by the tests' tray host: the icon docks, a click opens the menu,
// and an entry chosen from the keyboard that removes the tray (as the application's quit entry does) leaves
// the menu nothing to touch once its own signal returns.
#include "platform/system/system_tray.h"

#include "testing/support/wait_for.h"
#include "testing/x11_peers/peer_process.h"

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtGui/QPixmap>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>

namespace platform::system {
namespace {

using tandrell::testkit::waitUntil;

QIcon squareIcon() {
    QPixmap pixmap(24, 24);
    pixmap.fill(Qt::darkCyan);
    return QIcon(pixmap);
}

constexpr int kShow = 1;
constexpr int kQuit = 3;

std::vector<SystemTrayEntry> entries() {
    return {
        {kShow, QStringLiteral("Show"), false}, {2, QString(), true}, {kQuit, QStringLiteral("Quit"), false}};
}

TEST(SystemTrayX11Test, AnEntryThatRemovesTheTrayLeavesTheMenuNothingToTouch) {
    auto host = tandrell::testkit::startTrayHost();
    ASSERT_TRUE(host->hasPrinted(QStringLiteral("ready"))) << host->output().toStdString();
    SystemTray tray;
    ASSERT_TRUE(tray.available()) << "the host serves the tray";

    tray.install(squareIcon(), QStringLiteral("Tray test"), entries());
    ASSERT_TRUE(waitUntil([&] { return !host->linesStartingWith(QStringLiteral("docked")).empty(); }))
        << host->output().toStdString();
    QPointer<QMenu> menu = tray.menu();
    std::vector<int> clicked;
    bool menuOutlivesItsSignal = false;
    QObject::connect(&tray, &SystemTray::entryClicked, &tray, [&](int id) {
        clicked.push_back(id);
        tray.remove();  // from inside the menu's own signal
        // The menu goes on using itself once the signal returns (seen under valgrind, where the sanitizer
        // sees nothing: Qt is not instrumented): it must still be there.
        menuOutlivesItsSignal = !menu.isNull();
    });

    host->send(QStringLiteral("click"));
    ASSERT_TRUE(waitUntil([&] { return menu && menu->isVisible(); })) << "a click on the icon opens the menu";
    // Up from the top wraps to the last entry, quit.
    host->send(QStringLiteral("key Up"));
    host->send(QStringLiteral("key Return"));
    ASSERT_TRUE(waitUntil([&] { return !clicked.empty(); }));
    EXPECT_EQ(clicked, std::vector<int>{kQuit});
    EXPECT_TRUE(menuOutlivesItsSignal);
    EXPECT_EQ(tray.icon(), nullptr);
    EXPECT_EQ(tray.menu(), nullptr);
    ASSERT_TRUE(waitUntil([&] { return !host->linesStartingWith(QStringLiteral("undocked")).empty(); }))
        << "the icon leaves the tray at once";
    ASSERT_TRUE(waitUntil([&] { return menu.isNull(); })) << "the menu goes once the event loop has run";
}

}  // namespace
}  // namespace platform::system

int main(int argc, char** argv) {
    // The real X display of the test (its own, see CMakeLists.txt), where the tray host serves the tray.
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
