// The tray and the close button, on the real window through the Linux host's plugin. The test display offers
// no system tray, so the "no tray" path is the system's own answer here; the tray path is chosen explicitly.
#include <gtest/gtest.h>

#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include "core/device/secure_kv_storage.h"
#include "engine_fixture.h"
#include "platform/state/hydrated_storage_registry.h"
#include "platform/state/memory_hydrated_storage.h"
#include "platform/system/memory_secure_store.h"
#include "platform/ui/dialog_overlay.h"
#include "platform/ui/router_view.h"
#include "root/startup/vars.h"
#include "root/window/desktop_tray.h"
#include "shell/widgets/settings_dialog.h"
#include "testing/support/wait_for.h"
#include "window_manager/channel_contract.h"

namespace tandrell::shell {
namespace {

using testkit::EngineFixture;
using testkit::PrintedLines;

class DesktopTrayTest : public ::testing::Test {
protected:
    void SetUp() override {
        fixture_.resetWindow();
        desktop_.reset();
        client_.reset();  // one client per messenger: the old one would take the new one's handler with it
        client_ = fixture_.makeClient();
        desktop_ = std::make_unique<DesktopWindow>(client_.get(), [] { return false; });
    }

    std::unique_ptr<DesktopTray> makeTray(DesktopTray::TrayAvailable available = {}) {
        auto tray = std::make_unique<DesktopTray>(desktop_.get(), std::move(available),
                                                  [this](int code) { exitCodes_.push_back(code); });
        tandrell::testkit::waitFor(tray->initTray());
        return tray;
    }

    // Waits for the window's state to settle after a close request travelled to the application and back.
    bool settles(const std::function<bool()>& done) { return QTest::qWaitFor(done); }

    EngineFixture& fixture_ = EngineFixture::instance();
    QWidget* window_ = fixture_.window();
    std::unique_ptr<platform::window_manager::WindowManagerClient> client_;
    std::unique_ptr<DesktopWindow> desktop_;
    std::vector<int> exitCodes_;
};

TEST_F(DesktopTrayTest, TheMenuHoldsItsEntriesInOrderWithNumbersUniqueInTheProcess) {
    auto tray = makeTray();
    auto second = makeTray();
    std::vector<QString> labels;
    for (QAction* action : tray->contextMenu()->actions()) {
        labels.push_back(action->isSeparator() ? QStringLiteral("--") : action->text());
        EXPECT_EQ(action->isEnabled(), !action->isSeparator());
    }
    EXPECT_EQ(labels, (std::vector<QString>{QStringLiteral("Show Tandrell"), QStringLiteral("Settings"),
                                            QStringLiteral("--"), QStringLiteral("Quit")}));
    EXPECT_EQ(tray->trayIcon()->toolTip(), QStringLiteral("Tandrell"));
    EXPECT_FALSE(tray->trayIcon()->icon().isNull());
    EXPECT_GE(tray->trayIcon()->icon().availableSizes().size(), 2) << "every size of the icon file";
    for (const auto& entry : tray->menu().entries()) {
        for (const auto& other : second->menu().entries()) {
            EXPECT_NE(entry.id, other.id);
        }
    }
}

TEST_F(DesktopTrayTest, CloseHidesWithATrayAndMinimisesWithoutOne) {
    struct Case {
        const char* name;
        DesktopTray::TrayAvailable available;
        bool hidden;
    };
    const Case cases[] = {
        {"the system's answer (no tray on the test display)", {}, false},
        {"a tray", [] { return true; }, true},
    };
    ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fixture_.resetWindow();
        window_->show();
        auto tray = makeTray(c.available);

        EXPECT_FALSE(window_->close()) << "the close button never closes the window";
        if (c.hidden) {
            EXPECT_TRUE(settles([&] { return !window_->isVisible(); }));
        } else {
            EXPECT_TRUE(settles([&] { return window_->isMinimized(); }));
            EXPECT_TRUE(window_->isVisible());
        }
        EXPECT_TRUE(exitCodes_.empty());
        EXPECT_EQ(tray->trayIcon()->isVisible(), c.hidden);
        tandrell::testkit::waitFor(tray->destroyTray());
    }
}

TEST_F(DesktopTrayTest, ShowBringsTheHiddenWindowBackWithTheFocus) {
    auto tray = makeTray([] { return true; });
    window_->show();
    window_->close();
    ASSERT_TRUE(settles([&] { return !window_->isVisible(); }));

    tray->onMenuItemClick(tray->menu().idOf(TrayMenu::kShow));
    EXPECT_TRUE(settles([&] { return window_->isVisible() && window_->isActiveWindow(); }));
}

TEST_F(DesktopTrayTest, SettingsWithoutAScreenOnlyBringsTheWindowBack) {
    auto tray = makeTray();
    ASSERT_EQ(platform::ui::NavigatorKey::root()->currentContext(), nullptr);
    tandrell::testkit::waitFor(tray->openSettingsModal());
    EXPECT_TRUE(window_->isVisible());
    EXPECT_EQ(window_->findChild<platform::ui::DialogOverlay*>(), nullptr);
}

// The product's own wiring: the router of the service locator in a view of the window, and the dialog the
// tray opens as it is, closed the ways the dialog can close.
TEST_F(DesktopTrayTest, SettingsShowsTheWindowThenTheDialogAndOpensDeveloperOptionsAfterIt) {
    enum class Close { developerOptions, otherResult, escape, barrier };
    struct Case {
        const char* name;
        Close close;
        QString pathAfter;
    };
    const Case cases[] = {
        {"developer options chosen", Close::developerOptions, QStringLiteral("/developer-options")},
        {"closed with another result", Close::otherResult, QStringLiteral("/chats")},
        {"escape", Close::escape, QStringLiteral("/chats")},
        {"dismissed on the barrier", Close::barrier, QStringLiteral("/chats")},
    };
    // The signed-in frame and the form read the session holder, which needs a store of each kind.
    platform::state::HydratedStorageRegistry::install(
        std::make_shared<platform::state::MemoryHydratedStorage>());
    core::SecureKvStorage::install(std::make_shared<platform::system::MemorySecureStore>());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fixture_.resetWindow();
        Vars::resetForTesting();
        window_->resize(DesktopWindow::kInitialSize);  // room for the whole dialog
        platform::ui::Router& router = Vars::router();
        router.go(QStringLiteral("/chats"));
        auto* view = new platform::ui::RouterView(
            &router, window_, platform::ui::RouterViewOptions{std::chrono::milliseconds(0)});
        window_->setLayout(new QVBoxLayout);
        window_->layout()->addWidget(view);
        std::optional<bool> windowShownWhenTheDialogCame;
        QObject::connect(&router, &platform::ui::Router::stackChanged, view, [&] {
            if (!windowShownWhenTheDialogCame &&
                router.stack().back().kind == platform::ui::EntryKind::dialog) {
                windowShownWhenTheDialogCame = window_->isVisible();
            }
        });

        auto tray = makeTray();
        tray->onMenuItemClick(tray->menu().idOf(TrayMenu::kSettings));
        ASSERT_TRUE(settles([&] { return windowShownWhenTheDialogCame.has_value(); }));
        EXPECT_TRUE(*windowShownWhenTheDialogCame);
        const std::uint64_t dialogKey = router.stack().back().key;
        platform::ui::DialogOverlay* overlay = view->dialog(dialogKey);
        ASSERT_NE(overlay, nullptr);
        QWidget* form = overlay->findChild<QWidget*>(SettingsDialog::kFormName);
        ASSERT_NE(form, nullptr) << "the form the signed-out frame shows";
        EXPECT_TRUE(settles([&] { return overlay->card()->width() == SettingsDialog::kWidth; }))
            << overlay->card()->width();
        EXPECT_EQ(router.currentPath(), QStringLiteral("/chats")) << "nothing opens while the dialog is up";

        switch (c.close) {
            case Close::developerOptions:
                router.close(dialogKey,
                             QVariant(QString::fromLatin1(SettingsDialog::kDeveloperOptionsResult)));
                break;
            case Close::otherResult:
                router.close(dialogKey, QVariant(QStringLiteral("saved")));
                break;
            case Close::escape:
                QTest::keyClick(overlay, Qt::Key_Escape);
                break;
            case Close::barrier:
                QTest::mouseClick(overlay, Qt::LeftButton, {}, QPoint(5, 5));
                break;
        }
        ASSERT_TRUE(settles([&] { return router.stack().back().kind == platform::ui::EntryKind::page; }));
        ASSERT_TRUE(settles([&] { return router.currentPath() == c.pathAfter; }));
        // Anything still on its way has arrived once a round trip through the host is back.
        tandrell::testkit::waitFor(client_->isVisible());
        EXPECT_EQ(router.currentPath(), c.pathAfter);

        delete view;
        delete window_->layout();
    }
    Vars::resetForTesting();
    core::SecureKvStorage::install(nullptr);
    platform::state::HydratedStorageRegistry::install(nullptr);
}

TEST_F(DesktopTrayTest, QuitRemovesTheTrayAndTheListenerThenEndsWithZero) {
    auto tray = makeTray([] { return true; });
    window_->show();
    QSignalSpy destroyed(tray->trayIcon(), &QObject::destroyed);
    QPointer<QSystemTrayIcon> icon = tray->trayIcon();

    tray->onMenuItemClick(tray->menu().idOf(TrayMenu::kQuit));
    ASSERT_TRUE(settles([&] { return !exitCodes_.empty(); }));

    EXPECT_EQ(exitCodes_, std::vector<int>{0});
    EXPECT_EQ(tray->trayIcon(), nullptr);
    // Hidden at once; deleted once the loop has run, since the click came from inside its menu.
    EXPECT_FALSE(icon && icon->isVisible());
    EXPECT_TRUE(settles([&] { return destroyed.count() == 1; }));
    // Nothing listens to the close button any more: the request is dropped, the window stays.
    EXPECT_FALSE(window_->close());
    tandrell::testkit::waitFor(client_->isVisible());
    EXPECT_TRUE(window_->isVisible());
}

TEST_F(DesktopTrayTest, AnUnknownOrSeparatorNumberDoesNothing) {
    auto tray = makeTray();
    int separator = 0;
    for (const auto& entry : tray->menu().entries()) {
        if (entry.separator) {
            separator = entry.id;
        }
    }
    for (int id : {separator, -1, 0, 1 << 30}) {
        tray->onMenuItemClick(id);
    }
    tandrell::testkit::waitFor(
        client_->isVisible());  // a round trip: anything the clicks started has reached the host
    EXPECT_FALSE(window_->isVisible());
    EXPECT_TRUE(exitCodes_.empty());
    EXPECT_NE(tray->trayIcon(), nullptr);
}

TEST_F(DesktopTrayTest, AFailedHideOnCloseIsPrinted) {
    desktop_.reset();
    client_.reset();  // one client per messenger: the old one would take the new one's handler with it
    client_ =
        fixture_.makeClient(EngineFixture::refusing(platform::window_manager::method::kMinimize, "stuck"));
    desktop_ = std::make_unique<DesktopWindow>(client_.get(), [] { return false; });
    auto tray = makeTray();
    window_->show();
    PrintedLines printed;

    EXPECT_FALSE(window_->close());
    ASSERT_TRUE(settles([&] { return !printed.lines().empty(); }));
    EXPECT_EQ(
        printed.lines(),
        std::vector<std::string>{"[Tray] Failed to hide window on close: PlatformException(failed, stuck)"});
    EXPECT_TRUE(window_->isVisible());
    EXPECT_FALSE(window_->isMinimized());
}

}  // namespace
}  // namespace tandrell::shell
