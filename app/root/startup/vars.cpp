/*
 * Creates the program's long-lived services on first read and keeps them in a process-wide set of
 * slots. A getter hands its slot and a maker to entry(), and the maker reads the getters it
 * depends on, so reading one service first creates those beneath it. Services that need each other
 * are tied together with callbacks that read a getter when they run, not while the maker does.
 * init() loads the environment file and installs the session hooks without creating an entry, and
 * resetForTesting() empties the slots. The logger and the telecom channel are singletons without a
 * slot.
 */
#include "root/startup/vars.h"

#include "accounts/auth_cubit.h"
#include "accounts/call_side_reset.h"
#include "accounts/desktop_push_token_manager.h"
#include "accounts/firebase_messaging_cubit.h"
#include "accounts/local_notification_manager.h"
#include "accounts/notice_error_notifier.h"
#include "calls/call_action_relay.h"
#include "calls/call_cubit.h"
#include "calls/callkeep_wrapper.h"
#include "calls/control/remote_control_wiring.h"
#include "calls/media/call_quality_badge.h"
#include "calls/media/gateway_call_media.h"
#include "calls/telecom_channel.h"
#include "calls/views/call_desktop_view.h"
#include "calls/views/call_floater.h"
#include "calls/views/call_in_app_routing.h"
#include "calls/views/call_view_services.h"
#include "calls/views/desktop_call_alerts.h"
#include "calls/views/floating_call_bubble.h"
#include "calls/voip_cubit.h"
#include "chat/engine/chat_cubit.h"
#include "chat/screens/chats_page.h"
#include "chat/screens/conversation_screen.h"
#include "core/api/auth_repository.h"
#include "core/api/dio_client.h"
#include "core/api/env_config.h"
#include "core/channels/app_messenger.h"
#include "core/device/mac_keychain_mode.h"
#include "core/device/secure_kv_storage.h"
#include "core/logging/logger_repository.h"
#ifdef Q_OS_WIN
#include "platform/system/windows_toast_service.h"
#else
#include "platform/system/freedesktop_notification_service.h"
#endif
#include "platform/system/console_line.h"
#include "platform/ui/router.h"
#include "root/layout/desktop_layout.h"
#include "root/settings/settings_pages.h"
#include "root/splash/sign_in_pages.h"
#include "root/window/desktop_tray.h"
#include "root/window/desktop_window.h"
#include "root/window/remote_control_tray_entry.h"
#include "shell/config/app_configuration_cubit.h"
#include "shell/i18n/translations.h"
#include "shell/notices/ui_notification_cubit.h"
#include "shell/routes/app_routes.h"

#include <QCoreApplication>

#include <memory>
#include <optional>

namespace tandrell::shell {
namespace {

// The call engine's view of the application's router, looked up when used.
class ShellCallRouter : public calls::CallRouter {
public:
    // Gives nothing while the router has no current path. The engine holds this object rather than
    // the router, so making the engine creates no router; the first question or navigation does,
    // if nothing has read it before.
    std::optional<std::string> location() const override {
        const std::optional<QString> path = Vars::router().currentPath();
        return path ? std::optional<std::string>(path->toStdString()) : std::nullopt;
    }
    void go(std::string path) override { Vars::router().go(QString::fromStdString(path)); }
};

// What the call views use, looked up when a view is built.
calls::CallViewServices callViewServicesFromVars() {
    // Reading voipCubit here creates the call engine, so this function is handed over as a
    // provider and not called while that engine is being made: its slot would still be empty and
    // the maker would start again without end.
    calls::CallViewServices services;
    services.voip = &Vars::voipCubit();
    services.calls = &Vars::callCubit();
    services.chat = &Vars::chatCubit();
    services.isSignedIn = [] {
        return Vars::authCubit().state().isLoggedIn;
    };
    // The router is left to the callback, so setting up these services does not create it.
    services.router = []() -> platform::ui::Router* {
        return &Vars::router();
    };
    services.isCallFinished = [](std::string uuid) {
        return Vars::voipCubit().isCallFinished(std::move(uuid));
    };
    services.reduceAnimations = [] {
        return calls::systemReducesAnimations();
    };
    services.muteCall = [](std::string uuid, bool mute) {
        return Vars::callMedia().muteCall(std::move(uuid), mute);
    };
    services.toggleScreenSharing = [] {
        return Vars::callMedia().screenShare().toggleScreenSharing();
    };
    services.qualityBadge = [](bool outbound, QWidget* parent) -> QWidget* {
        using platform::rtc::StatsDirection;
        return calls::makeCallQualityBadge(
            Vars::callMedia(), outbound ? StatsDirection::Outbound : StatsDirection::Inbound, parent);
    };
    return services;
}

// The toasts' call actions go to the background relay, which nothing receives on the desktop.
QCoro::Task<void> relayToastCallAction(std::string event, core::models::Json payload) {
    // The relay's bool answer is dropped, which turns its task into the resultless one that the
    // notification manager's call action hook is given.
    QCoro::Task<bool> relaying = calls::sendToMainIsolate(std::move(event), std::move(payload));
    co_await relaying;
}

// Runs inside the call engine's maker, so the logger is the one service it reads at once. Toasts,
// notices and view services sit behind callbacks; the first incoming-call toast may be what
// creates the notification manager.
std::shared_ptr<calls::DesktopCallAlerts> desktopCallAlerts() {
    calls::IncomingCallNotifier::Options notifier;
    notifier.focusWindow = [] {
        return focusDesktopWindow();
    };
    notifier.showToast = [](std::string callId, std::string callerName) {
        return Vars::localNotificationManager().showIncomingCallNotification(std::move(callId),
                                                                             std::move(callerName));
    };
    notifier.cancelToast = [] {
        return Vars::localNotificationManager().cancelNotification();
    };
    return std::make_shared<calls::DesktopCallAlerts>(
        Vars::loggerRepository(), std::move(notifier), callViewServicesFromVars, [](std::string key) {
            Vars::uiNotificationCubit().notify(QStringLiteral("error"), tr(QString::fromStdString(key)));
        });
}

// Declared in dependency order, so dropping them runs newest first.
struct Entries {
    std::unique_ptr<core::AuthRepository> authRepository;
    std::unique_ptr<UiNotificationCubit> uiNotificationCubit;
    // Not an entry of its own: authCubit's maker fills it, and no name is reported for it.
    std::unique_ptr<accounts::NoticeErrorNotifier> notifier;
    std::unique_ptr<accounts::AuthCubit> authCubit;
    std::unique_ptr<calls::CallkeepWrapper> callKeepWrapper;
    std::unique_ptr<calls::CallCubit> callCubit;
    std::unique_ptr<accounts::FirebaseMessagingCubit> firebaseMessagingCubit;
    // Made with the call engine; outlives the media and the engine, which hold its parts.
    std::unique_ptr<calls::RemoteControlWiring> remoteControl;
    // Made with the call engine, whose media seam it is.
    std::shared_ptr<calls::GatewayCallMedia> callMedia;
    std::unique_ptr<calls::VoipCubit> voipCubit;
    std::unique_ptr<chat::ChatCubit> chatCubit;
    std::unique_ptr<AppConfigurationCubit> appConfigurationCubit;
    std::unique_ptr<platform::system::NotificationService> notificationPlugin;
    std::unique_ptr<accounts::LocalNotificationManager> localNotificationManager;
    std::unique_ptr<accounts::DesktopPushTokenManager> desktopPushTokenManager;
    // Last in the order and so the first to go, because its page builders read the entries above.
    std::unique_ptr<platform::ui::Router> router;
};

// Because the set is not deleted, the services it holds are not destroyed at exit, when other
// statics may already be gone. resetForTesting() empties the slots but keeps the set.
Entries& entries() {
    static Entries* all = new Entries;  // lives until the process ends
    return *all;
}

// The engine's call while connecting or in call, none before the engine exists.
std::optional<std::string> connectingOrInCall() {
    // Reads the slot rather than Vars::voipCubit(), so asking does not create the engine, and a
    // question that arrives while the engine is still being made gets nullopt instead of starting
    // a second creation. Phases other than the two below give nullopt as well.
    const std::unique_ptr<calls::VoipCubit>& engine = entries().voipCubit;
    if (!engine) {
        return std::nullopt;
    }
    const calls::VoipCallState& phase = engine->state().callState;
    if (const auto* connecting = std::get_if<calls::phase::Connecting>(&phase)) {
        return connecting->callData.uuid;
    }
    if (const auto* inCall = std::get_if<calls::phase::InCall>(&phase)) {
        return inCall->callData.uuid;
    }
    return std::nullopt;
}

// Remote control over the application's messenger; the tray, which needs the window and so the messenger
// too, offers to stop it.
calls::RemoteControlWiring& makeRemoteControl(calls::CallCubit& callCubit) {
    // Called from the call engine's maker. The wiring goes into its slot before the engine exists,
    // so it stays there if the engine's creation then throws, and the next try replaces it. The
    // callback holds callCubit by reference, so that entry has to outlive the wiring.
    entries().remoteControl =
        std::make_unique<calls::RemoteControlWiring>(core::appMessenger(), [&callCubit] {
            const std::optional<calls::AppCallData>& ongoing = callCubit.state().ongoingCall;
            return ongoing ? std::optional<std::string>(ongoing->uuid) : std::nullopt;
        });
    return *entries().remoteControl;
}

std::shared_ptr<calls::CallConsent> makeConsent(calls::RemoteControlWiring& control,
                                                core::AuthRepository& repository, calls::CallCubit& callCubit,
                                                calls::GatewayCallMedia& media,
                                                core::LoggerRepository& logger) {
    calls::RemoteControlConsent::Options options;
    // The function itself is passed, not its result, so the live call is looked up when consent
    // asks for it.
    options.liveCallId = connectingOrInCall;
    std::shared_ptr<calls::RemoteControlConsent> consent =
        control.makeConsent(repository, callCubit, media.screenShare(), logger, std::move(options));
    // The shared tray is touched only when there is both a consent object and a messenger. A null
    // consent is returned as it is.
    if (consent && core::appMessenger() != nullptr) {
        followRemoteControl(DesktopTray::shared(), *consent);
    }
    return consent;
}

// A function's static is built at its first use, so it is ready whatever the order in which source
// files are initialised. An empty function means that nobody listens.
std::function<void(std::string_view)>& observer() {
    static std::function<void(std::string_view)> current;
    return current;
}

// Stands in for a slot, because the logger has none: it records that the first read has been
// reported.
bool& loggerAnnounced() {
    static bool announced = false;
    return announced;
}

// Unset means the default path. A set but empty path still counts as an override, since
// envAssetPath() tests the optional and not the text.
std::optional<QString>& envPathOverride() {
    static std::optional<QString> path;
    return path;
}

// The open conversation, with the call's floating bubble over it while a call is connected: the right side
// of the chats page, and the "/conversation" page.
QWidget* conversationWithCallFloater() {
    // A new screen is made at each call and handed to the floater around it; the caller gets the
    // floater. CallViewServices::shared() relies on the provider that router() sets, and these
    // widgets are built through that router's pages.
    auto* screen =
        new chat::screens::ConversationScreen(Vars::chatCubit(), Vars::authCubit(), &Vars::router());
    return new calls::CallFloater(screen, calls::CallViewServices::shared());
}

// Creates the entry on first read; a failed creation leaves it empty.
template <class T, class Make>
T& entry(std::unique_ptr<T>& slot, std::string_view name, Make&& make) {
    // While the maker runs the slot is still null, so a maker must not read its own entry, even
    // through another getter: it would be started again. The observer is called after the slot is
    // filled, so names arrive innermost first: reading authRepository in a fresh process reports
    // loggerRepository, then authRepository.
    if (!slot) {
        std::unique_ptr<T> created = make();
        slot = std::move(created);
        if (observer()) {
            observer()(name);
        }
    }
    // The reference holds until resetForTesting() drops the entry.
    return *slot;
}

}  // namespace

// A failed load is not fatal: the reason goes to the console, and clearing drops what an earlier
// load had left, so look-ups find nothing rather than stale values. If detect() throws, the task
// fails and the hooks are not installed.
QCoro::Task<void> Vars::init() {
    try {
        core::EnvConfig::load(envAssetPath());
    } catch (const std::exception& error) {
        core::EnvConfig::clear();
        platform::system::printLine(std::string("Vars.init: failed to load .env (continuing): ") +
                                    error.what());
    }
    QCoro::Task<void> detecting = core::MacKeychainMode::detect();
    co_await detecting;
    // Installed last, so a hook that creates the session holder runs after the detection has
    // finished. The getter is wrapped in a lambda and not called, which keeps init from creating
    // the holder and the services under it.
    accounts::AuthCubit::installSessionHooks(core::DioClient::sessionHooks(),
                                             []() -> accounts::AuthCubit& { return Vars::authCubit(); });
}

// Reports the logger to the observer at its first read through here, though the object itself
// belongs to LoggerRepository. The flag is set before the observer is called, so an observer that
// reads the logger again does not cause a second report.
core::LoggerRepository& Vars::loggerRepository() {
    core::LoggerRepository& logger = core::LoggerRepository::instance();
    if (!loggerAnnounced()) {
        loggerAnnounced() = true;
        if (observer()) {
            observer()("loggerRepository");
        }
    }
    return logger;
}

core::AuthRepository& Vars::authRepository() {
    return entry(entries().authRepository, "authRepository", [] {
        core::LoggerRepository& logger = loggerRepository();
        return std::make_unique<core::AuthRepository>(core::DioClient::instance(), logger);
    });
}

UiNotificationCubit& Vars::uiNotificationCubit() {
    return entry(entries().uiNotificationCubit, "uiNotificationCubit",
                 [] { return std::make_unique<UiNotificationCubit>(); });
}

accounts::AuthCubit& Vars::authCubit() {
    return entry(entries().authCubit, "authCubit", [] {
        // These three reads fix the order in a fresh process: logger, notices, repository, then
        // the session holder. The makers of the call and chat engines read authCubit, so this
        // maker must not read theirs.
        core::LoggerRepository& logger = loggerRepository();
        UiNotificationCubit& notices = uiNotificationCubit();
        core::AuthRepository& repository = authRepository();
        // A notifier left by an earlier try that threw is used again. The notices it was built on
        // are still in their slot, since such a failure does not empty it.
        if (!entries().notifier) {
            entries().notifier = std::make_unique<accounts::NoticeErrorNotifier>(notices);
        }
        accounts::AuthCubit::Options options;
        options.translate = [](const QString& key) {
            return tr(key);
        };
        // Looked up when the callback runs, so creating the session holder does not create the
        // router.
        options.router = []() -> platform::ui::Router* {
            return &Vars::router();
        };
        // Read at sign-out, not now: the call side comes into being after the session holder.
        options.resetCallSide = []() -> QCoro::Task<void> {
            QCoro::Task<void> reset = accounts::resetCallSide(Vars::voipCubit(), Vars::callCubit());
            co_await reset;
        };
        return std::make_unique<accounts::AuthCubit>(logger, repository, *entries().notifier,
                                                     std::move(options));
    });
}

calls::CallkeepWrapper& Vars::callKeepWrapper() {
    return entry(entries().callKeepWrapper, "callKeepWrapper",
                 [] { return std::make_unique<calls::CallkeepWrapper>(); });
}

// Depends on the repository and the logger alone: reading this getter by itself does not create
// the session holder or the call engine.
calls::CallCubit& Vars::callCubit() {
    return entry(entries().callCubit, "callCubit", [] {
        core::LoggerRepository& logger = loggerRepository();
        core::AuthRepository& repository = authRepository();
        return std::make_unique<calls::CallCubit>(repository, logger);
    });
}

accounts::FirebaseMessagingCubit& Vars::firebaseMessagingCubit() {
    return entry(entries().firebaseMessagingCubit, "firebaseMessagingCubit", [] {
        core::LoggerRepository& logger = loggerRepository();
        return std::make_unique<accounts::FirebaseMessagingCubit>(logger);
    });
}

// Creating the engine brings the whole call side into being. Callbacks below keep references to
// the session holder and the repository, so those entries must outlive the engine;
// resetForTesting() keeps to that by dropping the engine before them.
calls::VoipCubit& Vars::voipCubit() {
    return entry(entries().voipCubit, "voipCubit", [] {
        accounts::AuthCubit& auth = authCubit();
        calls::CallkeepWrapper& callkeep = callKeepWrapper();
        core::LoggerRepository& logger = loggerRepository();
        core::AuthRepository& repository = authRepository();
        calls::CallCubit& callCubit = Vars::callCubit();
        // Read only so that it exists alongside the call engine.
        firebaseMessagingCubit();
        calls::VoipCubit::Options options;
        options.translate = [](const QString& key) {
            return tr(key);
        };
        options.isSignedIn = [&auth] {
            return auth.state().isLoggedIn;
        };
        options.seams.router = std::make_shared<ShellCallRouter>();
        options.seams.alerts = desktopCallAlerts();
        calls::GatewayCallMedia::Options mediaOptions;
        mediaOptions.screen.remoteControlEnded = [&repository](std::string callId, std::string reason) {
            return repository.remoteControlEnded(std::move(callId), std::move(reason));
        };
        // configure() has to come before mediaOptions is moved from: afterwards the media would
        // already have taken its options.
        calls::RemoteControlWiring& control = makeRemoteControl(callCubit);
        control.configure(mediaOptions.screen);
        auto media = std::make_shared<calls::GatewayCallMedia>(callCubit, logger, std::move(mediaOptions));
        // The media has two owners: the engine gets one share through this seam, and the entries
        // keep the other for callMedia().
        options.seams.media = media;
        // Consent needs the media's screen share, so it is made after the media and before the
        // options go to the engine.
        options.seams.consent = makeConsent(control, repository, callCubit, *media, logger);
        // Nothing receives the relay on the desktop: it gives false after its look-ups.
        options.relayCallAction = [](std::string action, core::models::Json payload) {
            return calls::sendToMainIsolate(std::move(action), std::move(payload));
        };
        auto engine = std::make_unique<calls::VoipCubit>(&auth, repository, callCubit, callkeep, logger,
                                                         std::move(options));
        // Media and engine need each other: the media is built first, goes into the engine's
        // options, and learns of the engine here. It gets a bare pointer, which resetForTesting()
        // takes back before the engine is destroyed. If the engine's constructor throws, the media
        // is not put into its slot.
        media->attachEngine(engine.get());
        entries().callMedia = std::move(media);
        return engine;
    });
}

// Gets its object by way of the engine, whose maker fills the slot, so callMedia is set once
// voipCubit() returns. If the engine cannot be made, the exception leaves here before the empty
// slot is read.
calls::GatewayCallMedia& Vars::callMedia() {
    voipCubit();
    return *entries().callMedia;
}

chat::ChatCubit& Vars::chatCubit() {
    return entry(entries().chatCubit, "chatCubit", [] {
        accounts::AuthCubit& auth = authCubit();
        core::LoggerRepository& logger = loggerRepository();
        core::AuthRepository& repository = authRepository();
        auto made = std::make_unique<chat::ChatCubit>(auth, repository, logger);
        // Looked up at each event, so that none of these is made before it is needed.
        chat::ChatEventServices services;
        services.isWindowFocused = [] {
            return shell::isWindowFocused();
        };
        // The chat engine and the notification manager reach each other: this callback reads the
        // manager, and the manager's conversation opener reads the chat engine. Both look-ups sit
        // in callbacks, so either of the two may be created first.
        services.notifications = [] {
            return &Vars::localNotificationManager();
        };
        services.voipCubit = [] {
            return &Vars::voipCubit();
        };
        // Set before the entry is handed out, so a caller does not get a chat engine without its
        // event services.
        made->setEventServices(std::move(services));
        return made;
    });
}

// Without an installed hydrated store the creation throws. The repository made on the way stays in
// its slot, and the next read tries again with it.
AppConfigurationCubit& Vars::appConfigurationCubit() {
    return entry(entries().appConfigurationCubit, "appConfigurationCubit", [] {
        core::AuthRepository& repository = authRepository();
        return std::make_unique<AppConfigurationCubit>(repository);
    });
}

// The service is chosen at build time: toasts on Windows, freedesktop notifications elsewhere.
// Callers see the common interface and do not depend on which one it is.
platform::system::NotificationService& Vars::notificationPlugin() {
    return entry(entries().notificationPlugin, "notificationPlugin",
                 []() -> std::unique_ptr<platform::system::NotificationService> {
#ifdef Q_OS_WIN
                     return std::make_unique<platform::system::WindowsToastService>();
#else
                     return std::make_unique<platform::system::FreedesktopNotificationService>();
#endif
                 });
}

accounts::LocalNotificationManager& Vars::localNotificationManager() {
    return entry(entries().localNotificationManager, "localNotificationManager", [] {
        // Read before the logger, which the constructor call below asks for, so a fresh process
        // reports plugin, logger and manager in this order.
        platform::system::NotificationService& service = notificationPlugin();
        accounts::LocalNotificationManager::Options options;
        options.translate = [](const QString& key,
                               const accounts::LocalNotificationManager::Options::Params& params) {
            return tr(key, params);
        };
        options.focusWindow = [] {
            return focusDesktopWindow();
        };
        auto manager = std::make_unique<accounts::LocalNotificationManager>(service, loggerRepository(),
                                                                            std::move(options));
        manager->setCallActionRelay(relayToastCallAction);
        // A click on a chat notification opens its conversation in the chat engine.
        manager->setConversationOpener(
            [](std::int64_t conversationId) { return chatCubit().selectConversationById(conversationId); });
        return manager;
    });
}

accounts::DesktopPushTokenManager& Vars::desktopPushTokenManager() {
    return entry(entries().desktopPushTokenManager, "desktopPushTokenManager",
                 [] { return std::make_unique<accounts::DesktopPushTokenManager>(); });
}

// The observer hears nothing of this channel, and resetForTesting() leaves it alone.
calls::TelecomChannel& Vars::telecomChannel() {
    return calls::TelecomChannel::instance();
}

platform::ui::Router& Vars::router() {
    return entry(entries().router, "router", [] {
        UiNotificationCubit& notices = uiNotificationCubit();
        // Set before the router exists, so a page built through it finds the call view services.
        // The function is passed uncalled; calling it here would create the call and chat engines.
        calls::CallViewServices::setSharedProvider(callViewServicesFromVars);
        // Starts from placeholders and replaces pages group by group, so a page that no installer
        // fills keeps its placeholder. The router is created at the end, when the replacements are
        // in.
        ShellPages pages = ShellPages::placeholders();
        pages.callDesktopView = [] {
            return new calls::CallDesktopView(calls::CallViewServices::shared());
        };
        pages.conversation = [] {
            return conversationWithCallFloater();
        };
        // Read when a page is built, so the router can be created before the services it shows.
        installSignInPages(pages, [] {
            SignInPageServices services;
            services.auth = &Vars::authCubit();
            services.logger = &Vars::loggerRepository();
            services.connectivity = core::DioClient::connectivityService().get();
            services.secureStore = &core::SecureKvStorage::instance();
            services.notices = &Vars::uiNotificationCubit();
            services.callCubit = &Vars::callCubit();
            // Building these services creates callCubit but leaves the call engine to the first
            // question asked here.
            services.isCallFinished = [](std::string uuid) {
                return Vars::voipCubit().isCallFinished(std::move(uuid));
            };
            services.notifications = &Vars::localNotificationManager();
            services.selectConversationById = [](std::int64_t conversationId) {
                return Vars::chatCubit().selectConversationById(conversationId);
            };
            services.callRouting = [] {
                return new calls::CallInAppRouting(calls::CallViewServices::shared());
            };
            return services;
        });
        installDesktopLayout(pages, [] {
            DesktopLayoutServices services;
            services.auth = &Vars::authCubit();
            services.chat = &Vars::chatCubit();
            services.calls = &Vars::callCubit();
            services.configuration = &Vars::appConfigurationCubit();
            services.repository = &Vars::authRepository();
            services.logger = &Vars::loggerRepository();
            // The push token manager is created at the first forced resync, unless something has
            // read it before.
            services.forceResync = [] {
                return Vars::desktopPushTokenManager().forceResync();
            };
            return services;
        });
        chat::screens::installChatsPage(pages, [] {
            chat::screens::ChatsPageServices services;
            services.chat = &Vars::chatCubit();
            services.auth = &Vars::authCubit();
            // The id is not used: the view is built on the chat engine, just as for the
            // "/conversation" page.
            services.conversationView = [](std::int64_t) {
                return conversationWithCallFloater();
            };
            return services;
        });
        // The ordinary settings get the logger and the developer options the secure store; both
        // share the session holder, the configuration and the notices.
        installSettingsPages(
            pages,
            [] {
                SettingsServices services;
                services.auth = &Vars::authCubit();
                services.configuration = &Vars::appConfigurationCubit();
                services.notices = &Vars::uiNotificationCubit();
                services.logger = &Vars::loggerRepository();
                return services;
            },
            [] {
                DeveloperOptionsServices services;
                services.configuration = &Vars::appConfigurationCubit();
                services.auth = &Vars::authCubit();
                services.notices = &Vars::uiNotificationCubit();
                services.secureStore = &core::SecureKvStorage::instance();
                return services;
            });
        return createRouter(pages, notices);
    });
}

// A path given to setEnvAssetPath() wins. Otherwise the file is looked for below the executable's
// directory: a program in /opt/app reads /opt/app/data/assets/.env. That default needs an existing
// QCoreApplication, from which Qt takes the directory.
QString Vars::envAssetPath() {
    if (envPathOverride()) {
        return *envPathOverride();
    }
    return QCoreApplication::applicationDirPath() + QStringLiteral("/data/assets/.env");
}

// Takes effect at the next init(); values already loaded are not touched.
void Vars::setEnvAssetPath(QString path) {
    envPathOverride() = std::move(path);
}

// Replaces the current observer, and an empty function switches reporting off. Entries that exist
// already are not reported to the new one.
void Vars::setCreationObserver(std::function<void(std::string_view)> next) {
    observer() = std::move(next);
}

// Drops users before what they use, in the reverse of the declaration order in Entries. The set
// itself is not destroyed, so this list has to be kept in step with it by hand: an entry left out
// would survive into the next test.
void Vars::resetForTesting() {
    Entries& all = entries();
    all.router.reset();
    all.desktopPushTokenManager.reset();
    all.localNotificationManager.reset();
    all.notificationPlugin.reset();
    all.appConfigurationCubit.reset();
    all.chatCubit.reset();
    // The pointer to the engine is cleared while the engine still exists. callMedia is null when
    // no engine has been made.
    if (all.callMedia) {
        all.callMedia->attachEngine(nullptr);
    }
    all.voipCubit.reset();
    // With the engine gone, this gives up the entries' own share of the media, ahead of the remote
    // control whose parts it holds.
    all.callMedia.reset();
    all.remoteControl.reset();
    all.firebaseMessagingCubit.reset();
    all.callCubit.reset();
    all.callKeepWrapper.reset();
    all.authCubit.reset();
    all.notifier.reset();
    all.uiNotificationCubit.reset();
    all.authRepository.reset();
    // Lets the next read report the logger again. The logger itself, the observer and the path
    // override stay as they are.
    loggerAnnounced() = false;
}

}  // namespace tandrell::shell
