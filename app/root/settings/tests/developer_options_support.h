/*
 * Opens the developer options on top of the settings route in a test window and works them by
 * pressing their buttons. A test calls showOptions first, because screen() searches the window it
 * builds and press uses the result unchecked. Services put in nextServices before that call
 * replace the default ones when the page is built.
 */
#pragma once

#include "settings_fixture.h"

#include "platform/async/spawn.h"
#include "root/settings/confirmation_dialog.h"
#include "root/settings/developer_options_screen.h"

#include <QtWidgets/QPushButton>

namespace tandrell::shell::testkit {

// The developer options at "/developer-options" over "/settings".
class DeveloperOptionsFixture : public SettingsFixture {
protected:
    void showOptions(Scene scene = {}) {
        show(QStringLiteral("/settings"),
             {{QStringLiteral("/developer-options"), QString(), QString(), platform::ui::Transition::none,
               [this](const platform::ui::RouteContext&) -> QWidget* {
                   return new DeveloperOptionsScreen(nextServices ? *nextServices : developerServices());
               }}},
             scene);
        platform::async::spawn(router->push(QStringLiteral("/developer-options")), "test push");
        // The push is spawned, not awaited, so the screen may not exist yet when that line
        // returns.
        ASSERT_TRUE(waitUntil([this] { return screen() != nullptr; }));
        settle();
    }
    DeveloperOptionsScreen* screen() const { return root->findChild<DeveloperOptionsScreen*>(); }
    void press(const char* action) {
        auto* button =
            screen()->findChild<QPushButton*>(QStringLiteral("DeveloperAction_") + QLatin1String(action));
        // A failed assertion leaves only this helper; the calling test runs on.
        ASSERT_NE(button, nullptr) << action;
        button->click();
        settle();
    }
    // Confirms the confirmation that is up.
    void confirm() {
        auto* confirmation = waitForDialog<ConfirmationDialog>();
        ASSERT_NE(confirmation, nullptr);
        confirmation->confirmButton()->click();
        settle();
    }

    std::optional<DeveloperOptionsServices> nextServices;
};

}  // namespace tandrell::shell::testkit
