/*
 * Puts a settings widget into a window with the services it needs: a session against the API
 * double, a configuration holder, a notices holder whose messages are recorded, and a router.
 * SetUp loads the double's address as the configured default before the session starts. A test
 * then sets the session state, gives the service bundles to the widgets its routes build, and
 * calls show, which replaces the window and router of an earlier call. The dialog helpers read the
 * router's stack and the view under root, so they need a show first.
 */
#pragma once

#include "core/api/env_config.h"
#include "platform/ui/dialog_overlay.h"
#include "platform/ui/router.h"
#include "platform/ui/router_view.h"
#include "root/settings/developer_options_screen.h"
#include "root/settings/settings_services.h"
#include "session_fixture.h"
#include "shell/config/app_configuration_cubit.h"
#include "shell/notices/ui_notification_cubit.h"
#include "shell/notices/wrap_notification.h"
#include "shell/widgets/tests/screenshot_support.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace tandrell::shell::testkit {

// The real session holder against the API double, the configuration holder and the notices, shown through a
// router in a themed, translated root as the application shows them.
class SettingsFixture : public accounts::testkit::SessionFixture {
protected:
    void SetUp() override {
        // The inherited server, storage and repository are used below, so the base set-up runs
        // first.
        SessionFixture::SetUp();
        // The double is the configured default, as ".env" names it in the product.
        QFile env(folder.filePath(QStringLiteral(".env")));
        ASSERT_TRUE(env.open(QIODevice::WriteOnly));
        env.write("API_URL=" + server.baseUrl().toUtf8() + "\n");
        // Closing flushes the buffered text, so load reads a complete file.
        env.close();
        core::EnvConfig::load(env.fileName());
        configuredDefault = server.baseUrl();
        start();
        AppConfigurationCubit::Options options;
        options.storage = storage;
        options.deviceLocale = [] {
            return AppLocale::of("en", "US");
        };
        configuration = std::make_unique<AppConfigurationCubit>(repository, options);
        // Collects type and message in the order they arrive; noticeShown searches this record,
        // and a test with several cases clears it between them.
        noticesSeen = notices.listen(
            [this](const UiNotificationState& state) { shown.emplace_back(state.type, state.message); });
    }

    void TearDown() override {
        // The view under root holds a plain pointer to the router, so the window goes first.
        root.reset();
        routerObject.reset();
        settle(20);
        SessionFixture::TearDown();
        core::EnvConfig::clear();
    }

    // The bundle borrows its holders as plain pointers, so a screen built from it must not outlive
    // the fixture.
    SettingsServices settingsServices() {
        SettingsServices services;
        services.auth = cubit.get();
        services.configuration = configuration.get();
        services.notices = &notices;
        services.logger = &logger;
        services.developerAccessCode = QStringLiteral("246810");
        return services;
    }

    DeveloperOptionsServices developerServices() {
        DeveloperOptionsServices services;
        services.configuration = configuration.get();
        services.auth = cubit.get();
        services.notices = &notices;
        services.secureStore = secureStore.get();
        // Reads the member at each call, so a test may still change configuredDefault after
        // building the services.
        services.configuredDefault = [this] {
            return configuredDefault;
        };
        return services;
    }

    // Shows a router at `at` whose pages `extra` may add to; "/login", "/chats" and "/developer-options" are
    // plain pages unless given.
    virtual void show(const QString& at, std::vector<platform::ui::RouteDefinition> pages, Scene scene = {},
                      QSize size = {1000, 760}) {
        root.reset();
        routerObject.reset();
        platform::ui::RouteTable table;
        // The shell exists only when frameFactory was set before show.
        if (frameFactory) {
            table.addShell({QStringLiteral("signedIn"), QString(), frameFactory});
        }
        std::vector<QString> given;
        for (auto& page : pages) {
            // The path is noted before the page is moved from.
            given.push_back(page.path);
            table.addRoute(std::move(page));
        }
        // Adds the paths the caller left out, without registering one twice: given "/settings" and
        // "/chats", the loop adds "/login" and "/developer-options".
        for (const char* path : {"/login", "/chats", "/developer-options", "/settings"}) {
            if (std::find(given.begin(), given.end(), QString::fromLatin1(path)) == given.end()) {
                table.addRoute({QString::fromLatin1(path), QString(), QString(),
                                platform::ui::Transition::none,
                                [](const platform::ui::RouteContext& context) -> QWidget* {
                                    auto* page = new QWidget;
                                    page->setObjectName(context.path);
                                    return page;
                                }});
            }
        }
        routerObject = std::make_unique<platform::ui::Router>(
            std::move(table), std::make_shared<platform::ui::NavigatorKey>(), at);
        // Set before sceneRoot, whose builder hands this pointer to the view.
        router = routerObject.get();
        root.reset(sceneRoot(
            scene,
            [this](QWidget*) {
                auto* view = new platform::ui::RouterView(
                    router, nullptr, platform::ui::RouterViewOptions{std::chrono::milliseconds(0)});
                return wrapNotification(view, notices);
            },
            size));
        root->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(root.get()));
        settle();
    }

    // The content of the topmost dialog; none while no dialog is up.
    QWidget* topDialog() {
        // An empty stack or a page on top gives null instead of failing, which lets waitForDialog
        // poll this.
        if (router->stack().empty() || router->stack().back().kind != platform::ui::EntryKind::dialog) {
            return nullptr;
        }
        auto* view = root->findChild<platform::ui::RouterView*>();
        platform::ui::DialogOverlay* overlay = view->dialog(router->stack().back().key);
        return overlay != nullptr ? overlay->content() : nullptr;
    }

    // A tap on the barrier of the topmost dialog, beside its card.
    void tapOutside() {
        auto* view = root->findChild<platform::ui::RouterView*>();
        platform::ui::DialogOverlay* overlay = view->dialog(router->stack().back().key);
        ASSERT_NE(overlay, nullptr);
        QTest::mouseClick(overlay, Qt::LeftButton, {}, QPoint(4, 4));
        settle();
    }

    // Gives null when the wait runs out, also when a dialog of another type is on top, so callers
    // check the result.
    template <class W>
    W* waitForDialog() {
        W* found = nullptr;
        waitUntil([&] { return (found = qobject_cast<W*>(topDialog())) != nullptr; });
        return found;
    }

    bool noticeShown(const QString& type, const QString& message) const {
        return std::find(shown.begin(), shown.end(), std::make_pair(type, message)) != shown.end();
    }

    // Signs in and sets what the session holder says of the client.
    void signInAs(std::optional<std::string> name, bool developer = false) {
        // Changes a copy of the signed-in state and publishes it whole, so the fields not named
        // here stay as sign-in left them.
        signInAccount();
        accounts::AuthState next = cubit->state();
        next.clientName = std::move(name);
        next.isDeveloper = developer;
        cubit->publish(std::move(next));
        settle();
    }

    // The qualified name is needed: a plain settle(ms) would find this member and recurse.
    void settle(int ms = 50) { shell::testkit::settle(ms); }

    std::unique_ptr<AppConfigurationCubit> configuration;
    UiNotificationCubit notices;
    platform::state::Subscription noticesSeen;
    std::vector<std::pair<QString, QString>> shown;
    std::unique_ptr<platform::ui::Router> routerObject;
    std::unique_ptr<QWidget> root;
    QTemporaryDir folder;
    QString configuredDefault;
    // The frame of the pages in the shell "signedIn", when there is one.
    platform::ui::ShellFactory frameFactory;
};

}  // namespace tandrell::shell::testkit
