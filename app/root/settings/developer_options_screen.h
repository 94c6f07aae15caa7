#pragma once

#include "platform/async/lifetime.h"
#include "platform/state/subscription.h"
#include "root/settings/confirmation_dialog.h"

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <QCoro/QCoroTask>

#include <functional>

class QLabel;
class QVBoxLayout;

namespace platform::system {
class SecureStore;
}  // namespace platform::system
namespace tandrell::accounts {
class AuthCubit;
}  // namespace tandrell::accounts

namespace tandrell::shell {

class AppConfigurationCubit;
class UiNotificationCubit;

struct DeveloperOptionsServices {
    AppConfigurationCubit* configuration = nullptr;
    accounts::AuthCubit* auth = nullptr;
    UiNotificationCubit* notices = nullptr;
    platform::system::SecureStore* secureStore = nullptr;
    // The configured default base URL; the API client's when not set.
    std::function<QString()> configuredDefault;
};

// The spoiled token pair of the token test: texts no server accepts.
inline constexpr const char* kCorruptAccessToken = "corrupted.access-token.debug";
inline constexpr const char* kCorruptRefreshToken = "corrupted.refresh-token.debug";

// The page of "/developer-options": the API endpoint with its choice, and two test aids of the sign-in path
// (spoil the stored tokens, forget the remembered sign-in). Keeps nothing of its own; rebuilt on every change
// of the configuration.
class DeveloperOptionsScreen : public QWidget {
    Q_OBJECT
public:
    explicit DeveloperOptionsScreen(DeveloperOptionsServices services, QWidget* parent = nullptr);
    ~DeveloperOptionsScreen() override;

    QLabel* endpointSubtitle() const { return endpointSubtitle_; }

    QCoro::Task<void> handleApiSelection();
    QCoro::Task<void> handleCorruptTokens();
    QCoro::Task<void> handleClearSavedCredentials();

Q_SIGNALS:
    void rebuilt();

protected:
    void changeEvent(QEvent* event) override;

private:
    void rebuild();
    QWidget* buildTitleBar();
    QWidget* actionRow(const char* iconName, const QString& title, const QString& subtitle,
                       QLabel** subtitleLabel, const QString& button, std::function<void()> action);
    QString configuredDefault() const;
    // A confirmation that a tap outside closes; true when confirmed.
    QCoro::Task<bool> confirm(ConfirmationTexts texts);

    DeveloperOptionsServices services_;
    QVBoxLayout* layout_ = nullptr;
    QWidget* body_ = nullptr;
    QLabel* endpointSubtitle_ = nullptr;
    platform::state::Subscription configurationChanges_;
    platform::async::Lifetime lifetime_;
};

}  // namespace tandrell::shell
