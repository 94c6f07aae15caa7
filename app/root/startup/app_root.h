#pragma once

#include "platform/state/subscription.h"
#include "shell/config/app_configuration_state.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace platform::ui {
class Router;
class ThemeController;
}  // namespace platform::ui

namespace platform::window_manager {
class WindowManagerClient;
}  // namespace platform::window_manager

namespace tandrell::core {
class AuthRepository;
class LoggerRepository;
}  // namespace tandrell::core

namespace tandrell::calls {
class CallCubit;
class VoipCubit;
}  // namespace tandrell::calls

namespace tandrell::accounts {
class FirebaseMessagingCubit;
}  // namespace tandrell::accounts

namespace tandrell::chat {
class ChatCubit;
}  // namespace tandrell::chat

namespace tandrell::shell {

class AppConfigurationCubit;
class TranslationsDelegate;

// What the root hands to every screen: the single instances of the service locator, and the seams to the
// session, the router and the window that the root reads.
struct RootServices {
    core::AuthRepository* authRepository = nullptr;
    core::LoggerRepository* loggerRepository = nullptr;
    AppConfigurationCubit* appConfigurationCubit = nullptr;
    calls::CallCubit* callCubit = nullptr;
    calls::VoipCubit* voipCubit = nullptr;
    accounts::FirebaseMessagingCubit* firebaseMessagingCubit = nullptr;
    chat::ChatCubit* chatCubit = nullptr;
    // The routes the application view shows; none leaves the content empty.
    platform::ui::Router* router = nullptr;
    // The window-manager plugin whose window events drive the lifecycle; without it the view watches the
    // top-level widget it is shown in.
    platform::window_manager::WindowManagerClient* windowManager = nullptr;

    // Whether a client is signed in.
    std::function<bool()> isLoggedIn;
    // The router's current path, none when it cannot tell.
    std::function<std::optional<QString>()> currentRouterPath;
    std::function<void()> navigateToInCallScreen;
    // The frame colours for `isDarkMode` (absent: the system's); started without waiting.
    std::function<void(std::optional<bool>)> syncDesktopWindowBackground;
    std::function<bool()> systemIsDark;
    // The device's preferred locale, none when it names none.
    std::function<std::optional<AppLocale>()> deviceLocale;
    // Translations of the chosen locale; none keeps the built-in table.
    bool loadTranslations = true;

    // The services of the service locator, with the product's seams.
    static RootServices fromVars();
};

// The application view: themes, locale and translations from the configuration, the application's
// lifecycle (resumed: the window shown or restored; paused: hidden or minimised; focus alone is neither; from
// the window-manager plugin's events when there is one),
// the system's brightness, the call engine's network watcher, and the call view brought back on return.
class App : public QWidget {
    Q_OBJECT
public:
    explicit App(RootServices services, QWidget* parent = nullptr);
    ~App() override;

    // The frame that routes show their pages in.
    QWidget* content() const { return content_; }
    bool dark() const;
    bool translationsLoaded() const { return translationsLoaded_; }

    void onResumed();
    void onPaused();
    void restoreCallUiIfNeeded();

Q_SIGNALS:
    // The first translation load has ended (loaded or failed).
    void translationsReady();
    void lifecycleChanged(bool resumed);

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void firstShown();
    void afterFirstFrame();
    void onConfiguration(const AppConfigurationState& next);
    void onSystemBrightness(bool dark);
    void syncCallNotificationTheme(const AppConfigurationState& state);
    void syncWindowBackground(const AppConfigurationState& state);
    void applyTheme();
    void resolveLocale();
    void loadTranslationsFor(std::optional<AppLocale> locale);
    void watchWindow();

    RootServices services_;
    QWidget* content_ = nullptr;
    std::unique_ptr<platform::ui::ThemeController> theme_;
    std::shared_ptr<TranslationsDelegate> translations_;
    platform::state::Subscription configuration_;
    AppConfigurationState previous_;
    QPointer<QWidget> watchedWindow_;
    QMetaObject::Connection windowEvents_;
    bool shown_ = false;
    bool painted_ = false;
    bool translationsLoaded_ = false;
    bool resumed_ = false;
    std::optional<AppLocale> loadedLocale_;
    int translationGeneration_ = 0;
};

// The root of the interface: the services of the service locator around the application view.
App* buildRootApp(QWidget* parent = nullptr);

}  // namespace tandrell::shell
