/*
 * Runs the settings' sign-out and account deletion as coroutines behind a confirmation. The two
 * entry points hand their texts and a callback to showConfirmation, which clears the router and
 * opens the dialog; pressing its confirm button spawns the matching coroutine. Each coroutine
 * marks the dialog busy, awaits the session holder and then closes the dialog, except that a
 * failed sign-out makes it usable again. Router and dialog travel as QPointers because either can
 * be destroyed while an operation is awaited.
 */
#include "root/settings/account_actions.h"

#include "accounts/auth_cubit.h"
#include "core/logging/logger_repository.h"
#include "platform/async/spawn.h"
#include "root/settings/confirmation_dialog.h"
#include "shell/notices/ui_notification_cubit.h"
#include "shell/routes/route_paths.h"

namespace tandrell::shell {
namespace {

const QColor kDanger = QColor::fromRgba(0xFFE53935);

// Needs a live dialog and a set services.auth on entry; logger and notices may be null.
QCoro::Task<void> confirmLogout(QPointer<ConfirmationDialog> dialog, QPointer<platform::ui::Router> router,
                                SettingsServices services) {
    dialog->setBusy(true);
    // Being optional, it marks a failure even when the exception's message is empty.
    std::optional<std::string> failure;
    try {
        QCoro::Task<void> signOut = services.auth->logoutByUser(false);
        co_await signOut;
    } catch (const std::exception& error) {
        failure = error.what();
    } catch (...) {
        failure = "unknown error";
    }
    if (failure) {
        if (services.logger != nullptr) {
            services.logger->error("Logout failed: " + *failure);
        }
        if (dialog) {
            dialog->setBusy(false);
        }
        co_return;
    }
    // Either pointer may have become null during the await. Then the navigation is skipped, but
    // the success notice below still goes out.
    if (dialog && router) {
        dialog->handle().close();
        router->popUntilFirst();
        // The replacement's task ends when its page goes away; nobody waits for that.
        platform::async::spawn(router->replace(paths::login), "[Settings] to login");
    }
    if (services.notices != nullptr) {
        services.notices->notify(QStringLiteral("success"), QStringLiteral("Logged out successfully"));
    }
}

QCoro::Task<void> confirmDeletion(QPointer<ConfirmationDialog> dialog, SettingsServices services) {
    dialog->setBusy(true);
    std::optional<std::string> failure;
    try {
        QCoro::Task<void> deletion = services.auth->deleteAccount();
        co_await deletion;
    } catch (const std::exception& error) {
        failure = error.what();
    } catch (...) {
        failure = "unknown error";
    }
    if (failure && services.logger != nullptr) {
        services.logger->error("Account deletion failed: " + *failure);
    }
    // Reached on success and failure alike, so the busy state is not taken back here.
    if (dialog) {
        dialog->handle().close();
    }
}

void showConfirmation(QPointer<platform::ui::Router> router, const AppTheme& theme, ConfirmationTexts texts,
                      std::function<void(ConfirmationDialog*)> onConfirm) {
    if (!router) {
        return;
    }
    router->popUntilFirst();
    // show takes the theme by value, so the caller's reference need not outlive this call.
    platform::async::spawn(
        ConfirmationDialog::show(router, theme, std::move(texts), kDanger, false, std::move(onConfirm)),
        "[Settings] confirmation");
}

}  // namespace

void showLogoutDialog(QPointer<platform::ui::Router> router, const AppTheme& theme,
                      SettingsServices services) {
    ConfirmationTexts texts{QStringLiteral("logoutConfirmationTitle"),
                            QStringLiteral("logoutConfirmationContent"), QStringLiteral("logoutButton")};
    // The callback holds its own copies of router and services, as it runs after this function has
    // returned.
    showConfirmation(router, theme, texts, [router, services](ConfirmationDialog* dialog) {
        platform::async::spawn(confirmLogout(dialog, router, services), "[Settings] logout");
    });
}

void showDeleteAccountDialog(QPointer<platform::ui::Router> router, const AppTheme& theme,
                             SettingsServices services) {
    ConfirmationTexts texts{QStringLiteral("deleteAccountTitle"), QStringLiteral("deleteAccountContent"),
                            QStringLiteral("deleteButton")};
    showConfirmation(router, theme, texts, [services](ConfirmationDialog* dialog) {
        platform::async::spawn(confirmDeletion(dialog, services), "[Settings] delete account");
    });
}

}  // namespace tandrell::shell
