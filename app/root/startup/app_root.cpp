/*
 * Builds the application's root view and ties the configuration, theme, translations, window life
 * cycle and calls together. RootServices carries borrowed holders and callbacks, and the view
 * leaves out the work of those that are unset. Configuration changes arrive in onConfiguration(),
 * which compares them with `previous_` and updates only what differs. Start-up work is split: the
 * first show starts the window watch and the connections, and the first paint leads to the theme
 * and locale steps that write to the configuration. Window events end in onResumed() and
 * onPaused(), which `resumed_` keeps strictly alternating.
 */
#include "root/startup/app_root.h"

#include "accounts/auth_cubit.h"
#include "calls/call_cubit.h"
#include "calls/telecom_channel.h"
#include "calls/views/call_navigation.h"
#include "calls/voip_cubit.h"
#include "chat/engine/chat_cubit.h"
#include "chat/screens/voice/voice_note_recording.h"
#include "core/logging/logger_repository.h"
#include "platform/async/spawn.h"
#include "platform/system/console_line.h"
#include "platform/ui/router.h"
#include "platform/ui/router_view.h"
#include "platform/ui/system_brightness.h"
#include "platform/ui/theme_controller.h"
#include "platform/ui/view_scope.h"
#include "root/startup/system_theme.h"
#include "root/startup/vars.h"
#include "root/window/desktop_window.h"
#include "shell/config/app_configuration_cubit.h"
#include "shell/i18n/supported_locales.h"
#include "shell/i18n/translations.h"
#include "shell/i18n/translations_delegate.h"
#include "shell/routes/route_paths.h"
#include "shell/theme/app_colors_context.h"
#include "shell/theme/theme_mode_setting.h"
#include "window_manager/window_event.h"
#include "window_manager/window_manager_client.h"

#include <QEvent>
#include <QLocale>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindowStateChangeEvent>

namespace tandrell::shell {
namespace {

// A locale without a country gets an empty country string before it is put in canonical form.
LocaleId localeIdOf(const AppLocale& locale) {
    return LocaleId{QString::fromStdString(locale.languageCode),
                    QString::fromStdString(locale.countryCode.value_or(std::string()))}
        .canonical();
}

// Ringing already counts as under way, so a call not yet answered is brought back to the screen as
// well.
bool callUnderWay(calls::CallStatus status) {
    using calls::CallStatus;
    return status == CallStatus::ringing || status == CallStatus::connecting ||
           status == CallStatus::connected;
}

// The network watcher, then the chat engine's real-time connection (it connects only when signed in).
QCoro::Task<void> initialize(calls::VoipCubit* voip, chat::ChatCubit* chat) {
    // Either holder may be null, and its step is then skipped. The real-time connection is not
    // begun until the watcher's set-up has completed.
    if (voip != nullptr) {
        QCoro::Task<void> watching = voip->initConectivity();
        co_await watching;
    }
    if (chat == nullptr) {
        co_return;
    }
    try {
        QCoro::Task<void> connecting = chat->initCentrifuge();
        co_await connecting;
    } catch (const std::exception& error) {
        platform::system::printLine(std::string("App.initialize: initCentrifuge failed (non-fatal): ") +
                                    error.what());
    }
}

// The coroutine's frame owns the delegate while loading and holds the view only weakly, so the
// view may be destroyed meanwhile. After a failed load `done` is still called, with null, so that
// the caller can finish its start-up.
QCoro::Task<void> loadTranslations(QPointer<App> app, std::shared_ptr<TranslationsDelegate> delegate,
                                   LocaleId locale,
                                   std::function<void(App*, std::shared_ptr<const Translations>)> done) {
    std::shared_ptr<const Translations> loaded;
    try {
        QCoro::Task<std::shared_ptr<const Translations>> loading = delegate->load(locale);
        loaded = co_await loading;
    } catch (const std::exception& error) {
        platform::system::printLine(std::string("App: translations failed to load (built-in texts kept): ") +
                                    error.what());
    }
    if (app) {
        done(app.data(), loaded);
    }
}

// Reaching the window may fail before any call is made (no messenger yet); that is reported like a failed
// call.
QCoro::Task<void> syncWindowBackgroundOf(std::optional<bool> dark) {
    // Called from inside this coroutine, so that an exception thrown right away ends up in the
    // task and not in the code that asked for the sync.
    QCoro::Task<void> syncing = shell::syncDesktopWindowBackground(dark);
    co_await syncing;
}

}  // namespace

// Collects pointers to objects that Vars holds; nothing is owned here. The lambdas keep raw
// pointers too, so these objects must outlive the view that receives the services.
RootServices RootServices::fromVars() {
    RootServices services;
    services.authRepository = &Vars::authRepository();
    services.loggerRepository = &Vars::loggerRepository();
    services.appConfigurationCubit = &Vars::appConfigurationCubit();
    services.callCubit = &Vars::callCubit();
    services.voipCubit = &Vars::voipCubit();
    services.firebaseMessagingCubit = &Vars::firebaseMessagingCubit();
    services.chatCubit = &Vars::chatCubit();
    services.router = &Vars::router();
    // Only this step may fail without ending the set-up. The view then watches its own top-level
    // window instead of the manager's events.
    try {
        services.windowManager = &DesktopWindow::shared().windowManager();
    } catch (const std::exception& error) {
        platform::system::printLine(std::string("App: no window manager, the lifecycle follows the view (") +
                                    error.what() + ")");
    }
    accounts::AuthCubit* auth = &Vars::authCubit();
    services.isLoggedIn = [auth] {
        return auth->state().isLoggedIn;
    };
    platform::ui::Router* router = services.router;
    services.currentRouterPath = [router] {
        return calls::currentRouterPath(router);
    };
    services.navigateToInCallScreen = [router] {
        platform::async::spawn(calls::navigateToInCallScreen(router), "navigateToInCallScreen");
    };
    services.syncDesktopWindowBackground = [](std::optional<bool> dark) {
        platform::async::spawn(syncWindowBackgroundOf(dark), "syncDesktopWindowBackground");
    };
    services.systemIsDark = [] {
        return operatingSystemIsDark();
    };
    services.deviceLocale = []() -> std::optional<AppLocale> {
        return AppLocale::device();
    };
    return services;
}

// The order matters: `previous_` is filled before dark() reads it, `theme_` exists before
// applyTheme() asks for its progress, and the translations delegate is made before the first load.
App::App(RootServices services, QWidget* parent) : QWidget(parent), services_(std::move(services)) {
    // The composer reads the call record holder from its view context: no voice note during a call.
    if (services_.callCubit != nullptr) {
        platform::ui::ViewScope<calls::CallCubit*>::provide(
            this, QLatin1String(chat::screens::kCallCubitScope), services_.callCubit);
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Without a router an empty widget fills the layout.
    content_ = services_.router != nullptr
                   ? static_cast<QWidget*>(new platform::ui::RouterView(services_.router, this))
                   : new QWidget(this);
    layout->addWidget(content_);
    setAutoFillBackground(true);

    if (services_.appConfigurationCubit != nullptr) {
        previous_ = services_.appConfigurationCubit->state();
        configuration_ = services_.appConfigurationCubit->listen(
            [this](const AppConfigurationState& next) { onConfiguration(next); });
    }
    theme_ = std::make_unique<platform::ui::ThemeController>(dark());
    connect(theme_.get(), &platform::ui::ThemeController::progressChanged, this, [this] { applyTheme(); });
    connect(&operatingSystemBrightness(), &platform::ui::SystemBrightness::changed, this,
            &App::onSystemBrightness);
    ThemeModeSetting::instance().setSystemIsDark(services_.systemIsDark ? services_.systemIsDark() : false);
    ThemeModeSetting::instance().setDarkMode(previous_.isDarkMode);
    applyTheme();
    // If either is absent, `translations_` stays empty and loadTranslationsFor() marks the texts
    // as loaded without loading.
    if (services_.loadTranslations && services_.loggerRepository != nullptr) {
        TranslationsDelegate::Options options;
        options.address = TranslationsDelegate::addressFromConfiguration();
        translations_ = std::make_shared<TranslationsDelegate>(options, *services_.loggerRepository);
    }
    loadTranslationsFor(previous_.appLocale());
}

// Ends the network watch that the first show may have started, and takes the event filter off the
// window, which can outlive this view.
App::~App() {
    if (services_.voipCubit != nullptr) {
        services_.voipCubit->disposeConectivity();
    }
    if (watchedWindow_) {
        watchedWindow_->removeEventFilter(this);
    }
}

// The configured mode wins over the system: a stored `false` gives light on a dark system. Only an
// unset mode follows the system.
bool App::dark() const {
    const bool system = services_.systemIsDark ? services_.systemIsDark() : false;
    return previous_.isDarkMode.value_or(system);
}

// Runs at each step of a theme change. Colours blend steadily, while the rest of the theme
// switches at the middle: at progress 0.3 the light theme is used with colours 30% of the way to
// dark, and from 0.5 on the dark theme.
void App::applyTheme() {
    const double progress = theme_->progress();
    const AppTheme& theme = progress >= 0.5 ? darkTheme() : lightTheme();
    AppColorsContext::install(this, theme, lightTheme().colors.lerp(&darkTheme().colors, progress));
}

void App::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A widget is shown again after each hide, but the start-up work may run only once.
    if (!shown_) {
        shown_ = true;
        firstShown();
    }
}

void App::firstShown() {
    // Set directly, without onResumed(): the first show is no return from the background, so it
    // sends no foreground state and restores no call view. It comes before watchWindow() so that a
    // Show event of the window just after it finds the flag set.
    resumed_ = true;
    watchWindow();
    platform::async::spawn(initialize(services_.voipCubit, services_.chatCubit), "App.initialize");
}

// The first frame is this view's own first paint: the window around it may be covered by its children and
// never painted itself.
void App::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    if (painted_) {
        return;
    }
    painted_ = true;
    QPointer<App> self(this);
    // Moves the work out of the paint event, since it changes the configuration and through it
    // this view. The zero timer fires when control is back in the event loop.
    QTimer::singleShot(0, this, [self] {
        if (self) {
            self->afterFirstFrame();
            self->resolveLocale();
        }
    });
}

void App::afterFirstFrame() {
    AppConfigurationCubit* configuration = services_.appConfigurationCubit;
    if (configuration == nullptr) {
        return;
    }
    // Fills in the mode only when none is configured. Both syncs below are made in either case,
    // because a mode that was already stored causes no change event that would lead to them.
    if (!configuration->state().isDarkMode) {
        configuration->updateDarkMode(services_.systemIsDark ? services_.systemIsDark() : false);
    }
    syncCallNotificationTheme(configuration->state());
    syncWindowBackground(configuration->state());
}

void App::resolveLocale() {
    AppConfigurationCubit* configuration = services_.appConfigurationCubit;
    // A language that is already configured is kept. Otherwise the device's locale is used, or
    // en_US when the device gives none.
    if (configuration == nullptr || configuration->state().languageCode) {
        return;
    }
    const std::optional<AppLocale> device = services_.deviceLocale ? services_.deviceLocale() : std::nullopt;
    configuration->bootstrapLanguageFromDevice(device.value_or(AppLocale::of("en", "US")));
}

void App::onConfiguration(const AppConfigurationState& next) {
    // Replaced before anything else, because dark() below reads `previous_` and must see the new
    // mode.
    const AppConfigurationState before = std::exchange(previous_, next);
    // Compares the optional values, not the resulting look: going from unset to `false` on a light
    // system counts as a change, although the view stays light.
    if (next.isDarkMode != before.isDarkMode) {
        ThemeModeSetting::instance().setDarkMode(next.isDarkMode);
        theme_->setDark(dark());
        syncCallNotificationTheme(next);
        syncWindowBackground(next);
    }
    if (next.appLocale() != before.appLocale()) {
        loadTranslationsFor(next.appLocale());
    }
}

void App::onSystemBrightness(bool systemDark) {
    ThemeModeSetting::instance().setSystemIsDark(systemDark);
    // The system's value is recorded above in any case, but the view follows it only after its
    // first show and only while no mode is configured.
    if (!shown_ || previous_.isDarkMode) {
        return;
    }
    theme_->setDark(dark());
    syncCallNotificationTheme(previous_);
    syncWindowBackground(previous_);
}

// Sends a definite value, with an unset mode resolved through the system's, while
// syncWindowBackground() passes the unset mode on as it is.
void App::syncCallNotificationTheme(const AppConfigurationState& state) {
    const bool system = services_.systemIsDark ? services_.systemIsDark() : false;
    platform::async::spawn(
        calls::TelecomChannel::instance().setCallNotificationTheme(state.isDarkMode.value_or(system)),
        "setCallNotificationTheme");
}

void App::syncWindowBackground(const AppConfigurationState& state) {
    if (services_.syncDesktopWindowBackground) {
        services_.syncDesktopWindowBackground(state.isDarkMode);
    }
}

void App::loadTranslationsFor(std::optional<AppLocale> locale) {
    // No delegate means nothing to wait for: the texts count as loaded at once, and
    // translationsReady is not emitted from here.
    if (!translations_) {
        translationsLoaded_ = true;
        return;
    }
    LocaleId id;
    if (locale) {
        id = localeIdOf(*locale);
    } else {
        const std::optional<AppLocale> device =
            services_.deviceLocale ? services_.deviceLocale() : std::nullopt;
        // A device locale may be one the application has no texts for, so it is mapped to a
        // supported one. A configured locale is taken as it stands.
        id = resolveSupportedLocale(localeIdOf(device.value_or(AppLocale::of("en", "US"))));
    }
    // Numbers each request so that only the latest takes effect. If the language changes twice,
    // loads 1 and 2 overlap; should 1 finish last, it finds the counter at 2 and is dropped, so
    // the older language cannot replace the newer.
    const int generation = ++translationGeneration_;
    std::shared_ptr<TranslationsDelegate> delegate = translations_;
    platform::async::spawn(
        loadTranslations(QPointer<App>(this), std::move(delegate), id,
                         [generation, id](App* app, std::shared_ptr<const Translations> loaded) {
                             if (generation != app->translationGeneration_) {
                                 return;
                             }
                             // Texts, their locale (weekday and AM/PM names) and their direction change
                             // together; every screen re-reads its texts.
                             const QLocale interfaceLocale(id.languageTag());
                             app->setLocale(interfaceLocale);
                             app->setLayoutDirection(interfaceLocale.textDirection());
                             // After a failed load the texts in place are kept, but locale and
                             // direction have changed and readiness is still reported, so nothing
                             // waits for it in vain.
                             if (loaded) {
                                 Translations::install(app, std::move(loaded));
                             }
                             // Emitted for the first completed load only; later language changes
                             // do not repeat it.
                             if (!app->translationsLoaded_) {
                                 app->translationsLoaded_ = true;
                                 Q_EMIT app->translationsReady();
                             }
                         }),
        "App translations");
}

// Picks one source of life-cycle events: the window manager if there is one, otherwise an event
// filter on the top-level window. The checks on `windowEvents_` and `watchedWindow_` keep a
// repeated call from subscribing twice.
void App::watchWindow() {
    if (services_.windowManager != nullptr) {
        if (!windowEvents_) {
            windowEvents_ =
                connect(services_.windowManager, &platform::window_manager::WindowManagerClient::windowEvent,
                        this, [this](platform::window_manager::WindowEvent event) {
                            const auto lifecycle = platform::window_manager::lifecycleOf(event);
                            if (lifecycle == platform::window_manager::WindowLifecycle::resumed) {
                                onResumed();
                            } else if (lifecycle == platform::window_manager::WindowLifecycle::paused) {
                                onPaused();
                            }
                        });
        }
        return;
    }
    QWidget* top = window();
    if (top == nullptr || top == watchedWindow_) {
        return;
    }
    watchedWindow_ = top;
    top->installEventFilter(this);
}

// Only observes: events go on to the base class. A window shown minimized does not count as
// resumed; it does once it is restored and visible.
bool App::eventFilter(QObject* watched, QEvent* event) {
    if (watched == watchedWindow_) {
        const QWidget* top = watchedWindow_.data();
        switch (event->type()) {
            case QEvent::Show:
                if (!top->isMinimized()) {
                    onResumed();
                }
                break;
            case QEvent::Hide:
                onPaused();
                break;
            case QEvent::WindowStateChange:
                // Other state changes, such as maximizing, arrive here too; for a window already
                // in the foreground onResumed() then returns at once.
                if (top->isMinimized()) {
                    onPaused();
                } else if (top->isVisible()) {
                    onResumed();
                }
                break;
            default:
                break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Does nothing unless the view was paused before, so repeated window events are harmless. The call
// holder learns of the foreground first, then listeners of the signal, and last the call view is
// restored from the holder's state.
void App::onResumed() {
    if (resumed_) {
        return;
    }
    resumed_ = true;
    if (services_.loggerRepository != nullptr) {
        services_.loggerRepository->debug("App is in foreground");
    }
    if (services_.callCubit != nullptr) {
        // Changes one field on a copy of the current state, so the ongoing call and the other
        // fields are carried over.
        calls::CallState next = services_.callCubit->state();
        next.appState = calls::CallState::kForeground;
        services_.callCubit->emit(std::move(next));
    }
    Q_EMIT lifecycleChanged(true);
    restoreCallUiIfNeeded();
}

// The counterpart of onResumed(): it acts only when the view was resumed, and leaves the call view
// as it is.
void App::onPaused() {
    if (!resumed_) {
        return;
    }
    resumed_ = false;
    if (services_.loggerRepository != nullptr) {
        services_.loggerRepository->debug("App is in background");
    }
    if (services_.callCubit != nullptr) {
        calls::CallState next = services_.callCubit->state();
        next.appState = calls::CallState::kBackground;
        services_.callCubit->emit(std::move(next));
    }
    Q_EMIT lifecycleChanged(false);
}

// Brings a call under way back into view for a signed-in user. If the call page is open but its
// screen flag is off, only the flag is set; on another page the flag is set and the router goes to
// the call; with both in order nothing is done.
void App::restoreCallUiIfNeeded() {
    if (!services_.isLoggedIn || !services_.isLoggedIn() || services_.callCubit == nullptr) {
        return;
    }
    const calls::CallState& state = services_.callCubit->state();
    if (!state.ongoingCall || !callUnderWay(state.ongoingCall->callStatus)) {
        return;
    }
    const std::optional<QString> path =
        services_.currentRouterPath ? services_.currentRouterPath() : std::nullopt;
    // An unknown path is unequal to the call path, so it counts as another page and leads to
    // navigation.
    const bool onCallPage = path == paths::call;
    if (state.showCallScreen && onCallPage) {
        return;
    }
    services_.callCubit->canShowCallScreen(true);
    if (!onCallPage && services_.navigateToInCallScreen) {
        services_.navigateToInCallScreen();
    }
}

// A given parent owns the view by Qt's rule; without one the caller must delete it.
App* buildRootApp(QWidget* parent) {
    return new App(RootServices::fromVars(), parent);
}

}  // namespace tandrell::shell
