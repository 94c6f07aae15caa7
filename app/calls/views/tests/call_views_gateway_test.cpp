// Two agent's calls as a signed-in user meets them in the window, with real media: the chat engine and the
// call engine over the API and real-time doubles, the call's audio on the real gateway in the test's private
// network with the agent in the room, the toast on the notification-server double, real widgets on the X
// display (run under xvfb-run) and a real pointer for the bubble's drag.
#include "accept_road_fixture.h"

#include "accounts/local_notification_manager.h"
#include "calls/call_event_channels.h"
#include "calls/media/call_quality_badge.h"
#include "calls/media/network_quality_badge.h"
#include "calls/views/call_desktop_view.h"
#include "calls/views/call_duration_counter.h"
#include "calls/views/call_floater.h"
#include "calls/views/call_panels.h"
#include "calls/views/call_view_services.h"
#include "calls/views/desktop_call_alerts.h"
#include "calls/views/floating_call_bubble.h"
#include "calls/views/incoming_call_dialog.h"
#include "calls/views/round_action_button.h"
#include "calls/views/tests/road_support.h"
#include "chat/screens/chats_page.h"
#include "chat/screens/conversation_screen.h"
#include "notification_server_double.h"
#include "platform/system/freedesktop_notification_service.h"
#include "platform/ui/floating_notice_host.h"
#include "platform/ui/router_view.h"
#include "qt_window_port.h"
#include "root/layout/active_call_bar.h"
#include "root/layout/desktop_layout.h"
#include "root/layout/sidebar_item.h"
#include "screenshot_support.h"
#include "shell/config/app_configuration_cubit.h"
#include "shell/i18n/translations.h"
#include "shell/routes/app_routes.h"
#include "shell/theme/app_colors_context.h"
#include "testing/x11_peers/peer_process.h"

#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

namespace tandrell::calls {
namespace {

using Json = nlohmann::ordered_json;
using platform::rtc::BitrateSnapshot;
using shell::testkit::Scene;
using testkit::hearsTone;

const auto* const kNoSecrets = ::testing::AddGlobalTestEnvironment(new tandrell::testkit::NoSecretsInLogs);

constexpr QSize kWindow{1000, 700};
// Clear of the top-left corner, where the display puts the windows of other tests.
constexpr QPoint kWindowAt{700, 300};
// Where the pointer lets the bubble go: this far past the window's right edge, this far down.
constexpr int kPastTheEdge = 150;
constexpr int kDropHeight = 300;
// The pointer takes the bubble by the middle of its pill.
constexpr QPoint kGrab{80, 24};
constexpr int kDragSteps = 6;

bool silent(const Json& report) {
    return report["rms_db"].get<double>() < -60;
}

bool measured(const NetworkQualityBadge* badge) {
    return badge->snapshot() && badge->snapshot()->reason == BitrateSnapshot::Reason::Measurement &&
           badge->bitrateText() != QStringLiteral("--");
}

QString xy(int value) {
    return QString::number(value);
}

class CallViewsGatewayTest : public testkit::AcceptRoadFixture {
protected:
    void SetUp() override {
        if (QGuiApplication::platformName() != QLatin1String("xcb")) {
            GTEST_SKIP() << "needs an X display (run under xvfb-run)";
        }
        const QString bus = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
        notificationServer = std::make_unique<tandrell::testkit::NotificationServerDouble>();
        ASSERT_TRUE(notificationServer->start(bus)) << bus.toStdString();
        notificationService = std::make_unique<platform::system::FreedesktopNotificationService>();
        accounts::LocalNotificationManager::Options toastOptions;
        toastOptions.translate = [](const QString& key,
                                    const accounts::LocalNotificationManager::Options::Params& params) {
            return shell::tr(key, params);
        };
        toastOptions.iconFolder = [this] {
            return iconFolder.path();
        };
        notifications = std::make_unique<accounts::LocalNotificationManager>(*notificationService, logger,
                                                                             std::move(toastOptions));
        AcceptRoadFixture::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        run(notifications->init());
        makeWindow();
    }
    void TearDown() override {
        if (IsSkipped()) {
            return;
        }
        windowPort.reset();
        root.reset();
        router.reset();
        AcceptRoadFixture::TearDown();
    }
    void configureEngine(VoipCubit::Options& options) override {
        IncomingCallNotifier::Options notifier;
        notifier.focusWindow = [this]() -> QCoro::Task<void> {
            alerts->push_back("focus");
            windowPort->focus();
            co_return;
        };
        notifier.showToast = [this](std::string callId, std::string name) {
            return notifications->showIncomingCallNotification(std::move(callId), std::move(name));
        };
        notifier.cancelToast = [this] {
            return notifications->cancelNotification();
        };
        notifier.makePlayer = [this] {
            return std::make_unique<testkit::RecordingRingtone>(alerts);
        };
        // Notices as the application shows them: translated, floating over the window.
        options.seams.alerts = std::make_shared<DesktopCallAlerts>(
            logger, notifier, [this] { return services(); },
            [this](std::string key) {
                notices.notify(QStringLiteral("error"), shell::tr(QString::fromStdString(key)));
            });
    }

    // The views' services as the application gives them, over this call engine and its media.
    CallViewServices services() {
        CallViewServices s = testkit::engineViewServices(engine.get(), callCubit.get(), chat.get(),
                                                         cubit.get(), [this] { return router.get(); });
        s.muteCall = [this](std::string uuid, bool mute) {
            return media->muteCall(std::move(uuid), mute);
        };
        s.toggleScreenSharing = [this] {
            return media->screenShare().toggleScreenSharing();
        };
        s.qualityBadge = [this](bool outbound, QWidget* parent) -> QWidget* {
            return makeCallQualityBadge(
                *media,
                outbound ? platform::rtc::StatsDirection::Outbound : platform::rtc::StatsDirection::Inbound,
                parent);
        };
        return s;
    }
    // The application's route table with the call page and the chats page (each open conversation inside
    // the call floater), in a window of the light theme.
    void makeWindow() {
        shell::ShellPages pages = shell::ShellPages::placeholders();
        if (withDesktopLayout) {
            shell::AppConfigurationCubit::Options config;
            config.storage = configurationStorage;
            configuration = std::make_unique<shell::AppConfigurationCubit>(repository, config);
            // The configuration decides the server's address; the double's stays.
            configuration->updateApiUrl(server.baseUrl().toStdString());
            shell::installDesktopLayout(pages, [this] {
                shell::DesktopLayoutServices layout;
                layout.auth = cubit.get();
                layout.chat = chat.get();
                layout.calls = callCubit.get();
                layout.configuration = configuration.get();
                layout.repository = &repository;
                layout.logger = &logger;
                return layout;
            });
        }
        pages.callDesktopView = [this] {
            return new CallDesktopView(services());
        };
        chat::screens::installChatsPage(pages, [this] {
            chat::screens::ChatsPageServices page;
            page.chat = chat.get();
            page.auth = cubit.get();
            page.conversationView = [this](std::int64_t) -> QWidget* {
                auto* screen = new chat::screens::ConversationScreen(*chat, *cubit, router.get());
                return new CallFloater(screen, services());
            };
            return page;
        });
        router = shell::createRouter(pages, notices);
        root.reset(shell::testkit::sceneRoot(
            Scene{}, [this](QWidget* context) { return new platform::ui::RouterView(router.get(), context); },
            kWindow));
        windowPort = std::make_unique<platform::window_manager::QtWindowPort>(root.get());
        root->move(kWindowAt);
        root->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(root.get()));
        router->start();
        router->go(shell::paths::chats);
        for (auto* host : root->findChildren<platform::ui::FloatingNoticeHost*>()) {
            QObject::connect(host, &platform::ui::FloatingNoticeHost::noticeShown,
                             [this](const QString& message) { shownNotices.push_back(message); });
        }
    }
    // Another window takes the focus, as when the user works elsewhere.
    void lookAway() {
        bystander.setGeometry(1200, 0, 200, 100);
        bystander.show();
        bystander.activateWindow();
        ASSERT_TRUE(waitUntil([&] { return bystander.isActiveWindow() && !root->isActiveWindow(); }));
    }

    template <class W>
    W* onScreen() const {
        return testkit::shownBelow<W>(root.get());
    }
    QString path() const { return router->currentPath().value_or(QString()); }
    bool alerted(const std::string& entry) const {
        return std::find(alerts->begin(), alerts->end(), entry) != alerts->end();
    }
    CallFloater* floater() const { return onScreen<CallFloater>(); }
    FloatingCallBubble* bubble() const { return floater() ? floater()->bubble() : nullptr; }

    // The agent waits in a fresh room and places the call; gives the call's id once its dialog shows.
    QString ring(tandrell::testkit::CallScenario& scenario) {
        room = testkit::newRoom();
        agent->createRoom("audiobridge", room, pin, {{"audiolevel_event", true}, {"sampling_rate", 48000}});
        agent->joinAudioRoom(room, pin, "Agent", 880);
        const QString callId = scenario.place(placedCall());
        EXPECT_EQ(callId.toStdString(), room);
        EXPECT_TRUE(waitUntil([&] { return onScreen<IncomingCallDesktopDialog>() != nullptr; }));
        return callId;
    }
    // Accepts from the dialog; gives the panels the call page showed on the way to connected (the listener
    // runs before the page's own, so it sees the panel of the state before).
    std::vector<CallPanelKind> accept() {
        std::vector<CallPanelKind> shown;
        const platform::state::Subscription watching = callCubit->listen([&](const CallState&) {
            if (const auto* page = onScreen<CallDesktopView>()) {
                shown.push_back(page->panelKind());
            }
        });
        RoundActionButton* button = onScreen<IncomingCallDesktopDialog>()->acceptButton();
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(button->width() / 2, 38));
        EXPECT_EQ(path(), shell::paths::call);
        if (const auto* page = onScreen<CallDesktopView>()) {
            shown.insert(shown.begin(), page->panelKind());
        }
        EXPECT_TRUE(waitUntil([&] { return onScreen<ConnectedCallPanel>() != nullptr; }));
        EXPECT_TRUE(waitUntil([&] { return onScreen<IncomingCallDesktopDialog>() == nullptr; }));
        shown.push_back(onScreen<CallDesktopView>()->panelKind());
        shown.erase(std::unique(shown.begin(), shown.end()), shown.end());
        return shown;
    }
    QList<NetworkQualityBadge*> badgesOf(const ConnectedCallPanel* panel) const {
        return panel->badges()->findChildren<NetworkQualityBadge*>();
    }
    void waitForMeasuredBadges(const ConnectedCallPanel* panel) {
        const QList<NetworkQualityBadge*> badges = badgesOf(panel);
        ASSERT_EQ(badges.size(), 2);
        EXPECT_EQ(badges[0]->config().direction, platform::rtc::StatsDirection::Outbound);
        EXPECT_EQ(badges[1]->config().direction, platform::rtc::StatsDirection::Inbound);
        for (NetworkQualityBadge* badge : badges) {
            ASSERT_TRUE(waitUntil([&] { return measured(badge); })) << badge->bitrateText().toStdString();
        }
    }
    // Runs one of the open menu's entries with a click.
    void clickMenuEntry(const QString& text) {
        ASSERT_TRUE(bubble() && bubble()->menuOpen());
        for (QPushButton* entry : bubble()->menu()->findChildren<QPushButton*>()) {
            if (entry->text() == text) {
                QTest::mouseClick(entry, Qt::LeftButton);
                return;
            }
        }
        FAIL() << "no entry " << text.toStdString();
    }
    void openMenu() {
        QTest::mouseClick(bubble()->pill(), Qt::LeftButton, {}, QPoint(60, 24));
        ASSERT_TRUE(bubble()->menuOpen());
    }
    // The user drags the bubble with the pointer from its middle to `to` (global) and lets go.
    void dragBubbleTo(QPoint to) {
        const QPoint from = bubble()->pill()->mapToGlobal(kGrab);
        ASSERT_TRUE(
            tandrell::testkit::runXdotool({"mousemove", xy(from.x()), xy(from.y()), "mousedown", "1"}));
        ASSERT_TRUE(waitUntil([&] { return QGuiApplication::mouseButtons() & Qt::LeftButton; }));
        for (int step = 1; step <= kDragSteps; ++step) {
            const QPoint at = from + (to - from) * step / kDragSteps;
            ASSERT_TRUE(tandrell::testkit::runXdotool({"mousemove", xy(at.x()), xy(at.y())}));
            if (step == 1) {
                ASSERT_TRUE(waitUntil([&] { return bubble()->dragging(); }));
            }
        }
        ASSERT_TRUE(waitUntil([&] {
            return bubble()->ghost()->geometry().contains(bubble()->mapFromGlobal(to));
        })) << "the copy follows the pointer past the edge";
        ASSERT_TRUE(tandrell::testkit::runXdotool({"mouseup", "1"}));
        ASSERT_TRUE(waitUntil([&] { return !bubble()->dragging(); }));
    }
    // The services for a second view of the call that must not move the window's router.
    CallViewServices withoutRouter() {
        CallViewServices s = services();
        s.router = [] {
            return static_cast<platform::ui::Router*>(nullptr);
        };
        return s;
    }
    void shoot(QWidget* widget, const QString& name) {
        shell::testkit::settle(80);
        const QString file = shell::testkit::saveScreenshot(widget, name);
        EXPECT_FALSE(QImage(file).isNull()) << file.toStdString();
    }
    // The same call in a view of its own in the dark theme, pictured once `ready` has done what it needs.
    // The theme's palette is the application's, so the window's light one is put back afterwards.
    void shootDark(const QString& name, const std::function<QWidget*(QWidget*)>& build,
                   const std::function<void(QWidget*)>& ready) {
        {
            std::unique_ptr<QWidget> scene(shell::testkit::sceneRoot(Scene{true, false}, build, kWindow));
            scene->move(0, 0);
            scene->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(scene.get()));
            ready(scene.get());
            shoot(scene.get(), name);
        }
        shell::AppColorsContext::install(root.get(), Scene{}.theme());
    }

    // The window's signed-in frame is the application's desktop layout (sidebar, call bar) when set before
    // SetUp.
    bool withDesktopLayout = false;
    std::shared_ptr<platform::state::MemoryHydratedStorage> configurationStorage =
        std::make_shared<platform::state::MemoryHydratedStorage>();
    std::unique_ptr<shell::AppConfigurationCubit> configuration;
    std::vector<QString> shownNotices;
    QTemporaryDir iconFolder;
    std::unique_ptr<tandrell::testkit::NotificationServerDouble> notificationServer;
    std::unique_ptr<platform::system::FreedesktopNotificationService> notificationService;
    std::unique_ptr<accounts::LocalNotificationManager> notifications;
    std::shared_ptr<testkit::AlertLog> alerts = std::make_shared<testkit::AlertLog>();
    shell::UiNotificationCubit notices;
    std::unique_ptr<platform::ui::Router> router;
    std::unique_ptr<QWidget> root;
    std::unique_ptr<platform::window_manager::QtWindowPort> windowPort;
    QWidget bystander;
};

TEST_F(CallViewsGatewayTest, ACallRingsIsTalkedOverLeftForTheChatsEndedFromTheBubbleAndAnotherHungUp) {
    tandrell::testkit::CallScenario scenario(server, accountId);
    subscribeConversation(scenario);
    ASSERT_FALSE(HasFailure());
    lookAway();

    // The call rings: the window comes forward, the dialog shows, the toast is asked for, the ringtone plays.
    const QString first = ring(scenario);
    ASSERT_TRUE(waitUntil([&] { return root->isActiveWindow(); })) << "the window comes forward";
    EXPECT_EQ(alerts->front(), "focus");
    ASSERT_TRUE(waitUntil([&] { return !notificationServer->open().empty(); }));
    const tandrell::testkit::NotifyCall& toast = notificationServer->notifications().back();
    EXPECT_EQ(toast.summary, shell::tr(QStringLiteral("incomingCall")));
    EXPECT_TRUE(toast.body.contains(QStringLiteral("Support Agent"))) << toast.body.toStdString();
    ASSERT_TRUE(waitUntil([&] { return alerted("ringtone play"); }));
    EXPECT_EQ(onScreen<IncomingCallDesktopDialog>()->displayName(), "Support Agent");
    EXPECT_EQ(path(), shell::paths::chats);

    // Accepted: the call page connects, then shows the connected call with measured badges and a running
    // duration; the ring and the toast are gone.
    EXPECT_EQ(accept(), (std::vector<CallPanelKind>{CallPanelKind::connecting, CallPanelKind::connected}));
    EXPECT_TRUE(alerted("ringtone stop"));
    ASSERT_TRUE(waitUntil([&] { return notificationServer->open().empty(); })) << "the toast is removed";
    ConnectedCallPanel* panel = onScreen<ConnectedCallPanel>();
    ASSERT_NE(panel, nullptr);
    agent->waitForEvent("audio_report", [](const Json& e) { return hearsTone(e, 440); });
    waitForMeasuredBadges(panel);
    CallDurationCounter* counter = panel->counter();
    EXPECT_TRUE(counter->isLive());
    const QString counted = counter->text();
    ASSERT_TRUE(waitUntil([&] { return counter->text() != counted; }))
        << "it counts on from " << counted.toStdString();
    EXPECT_TRUE(counter->text().startsWith(QStringLiteral("00:"))) << counter->text().toStdString();
    EXPECT_TRUE(counter->accessibilityLabel().startsWith(QStringLiteral("Call duration ")));
    shoot(root.get(), QStringLiteral("call_gateway_connected_light"));
    shootDark(
        QStringLiteral("call_gateway_connected_dark"),
        [this](QWidget* context) { return new CallDesktopView(withoutRouter(), context); },
        [this](QWidget* scene) {
            const auto* darkPanel = scene->findChild<ConnectedCallPanel*>();
            ASSERT_NE(darkPanel, nullptr);
            waitForMeasuredBadges(darkPanel);
            ASSERT_TRUE(waitUntil([&] { return darkPanel->counter()->elapsedSeconds() >= 1; }));
        });

    // Back to the chats: the call goes on, and the open conversation carries the bubble.
    QTest::mouseClick(panel->backButton(), Qt::LeftButton);
    EXPECT_EQ(path(), shell::paths::chats);
    EXPECT_FALSE(callCubit->state().showCallScreen);
    chat->selectConversation(chat->state().conversations.at(scenario.conversation()));
    ASSERT_TRUE(waitUntil([&] { return bubble() != nullptr; }));
    CallFloater* const conversationPage = floater();
    EXPECT_NE(qobject_cast<chat::screens::ConversationScreen*>(conversationPage->child()), nullptr);
    EXPECT_EQ(bubble()->pill()->pos(), kBubbleStart);
    openMenu();
    EXPECT_EQ(bubble()->menu()->pos(), kBubbleStart + kBubbleMenuOffset);
    shoot(root.get(), QStringLiteral("call_gateway_bubble_menu_light"));
    shootDark(
        QStringLiteral("call_gateway_bubble_menu_dark"),
        [this](QWidget* context) { return new CallFloater(new QWidget, withoutRouter(), context); },
        [](QWidget* scene) {
            FloatingCallBubble* darkBubble = scene->findChild<CallFloater*>()->bubble();
            ASSERT_NE(darkBubble, nullptr);
            QTest::mouseClick(darkBubble->pill(), Qt::LeftButton, {}, kGrab);
            ASSERT_TRUE(darkBubble->menuOpen());
        });
    QTest::mouseClick(bubble()->pill(), Qt::LeftButton, {}, kGrab);
    ASSERT_FALSE(bubble()->menuOpen());

    // Dragged past the window's right edge, it comes to rest against it, where the pointer let go.
    const QPoint to = root->mapToGlobal(QPoint(kWindow.width() + kPastTheEdge, kDropHeight));
    ASSERT_TRUE(root->screen()->geometry().contains(to)) << "needs a display of 1920 x 1080";
    dragBubbleTo(to);
    const QPoint rest(conversationPage->width() - kBubbleClampWidth,
                      conversationPage->mapFromGlobal(to).y() - kGrab.y());
    EXPECT_EQ(bubble()->position(), rest);
    EXPECT_EQ(bubble()->pill()->pos(), rest);
    EXPECT_FALSE(bubble()->menuOpen()) << "a drag is not a tap";
    ASSERT_TRUE(waitUntil([&] { return bubble()->pillOpacity() == 1.0; }));

    // Mute from the bubble: the agent hears silence; unmute: the tone again.
    openMenu();
    clickMenuEntry(shell::tr(QStringLiteral("mute")));
    ASSERT_TRUE(waitUntil([&] { return callCubit->state().muted; }));
    agent->dropEvents("audio_report");
    agent->waitForEvent("audio_report", silent);
    openMenu();
    EXPECT_EQ(bubble()->menuIcons()[1], QStringLiteral(":/icons/filled_mic_off.svg"));
    clickMenuEntry(shell::tr(QStringLiteral("unmute")));
    ASSERT_TRUE(waitUntil([&] { return !callCubit->state().muted; }));
    agent->dropEvents("audio_report");
    agent->waitForEvent("audio_report", [](const Json& e) { return hearsTone(e, 440); });

    // End from the bubble: the call ends on the server and at the gateway; the page stays.
    openMenu();
    clickMenuEntry(shell::tr(QStringLiteral("endCall")));
    ASSERT_TRUE(waitUntil([&] { return bubble() == nullptr; }));
    ASSERT_TRUE(waitUntil([&] { return !callCubit->state().ongoingCall; }));
    ASSERT_TRUE(waitUntil([&] { return media->audioBridgeHandle() == nullptr && !media->gatewaySession(); }));
    agent->waitForEvent("audio_leaving");
    EXPECT_TRUE(waitUntil([&] { return scenario.serverStatus(first) == QStringLiteral("Hangup"); }));
    EXPECT_EQ(path(), shell::paths::chats);
    EXPECT_EQ(floater(), conversationPage) << "the conversation page stays";

    // A second call, answered and hung up by the agent while the call page shows: back to the chats.
    agent->call("leave_audio");
    const QString second = ring(scenario);
    ASSERT_NE(second, first);
    EXPECT_EQ(accept(), (std::vector<CallPanelKind>{CallPanelKind::connecting, CallPanelKind::connected}));
    agent->waitForEvent("audio_report", [](const Json& e) { return hearsTone(e, 440); });
    scenario.hangUp(second);
    ASSERT_TRUE(waitUntil([&] { return path() == shell::paths::chats; }));
    ASSERT_TRUE(waitUntil([&] { return !callCubit->state().ongoingCall; }));
    ASSERT_TRUE(waitUntil([&] { return media->audioBridgeHandle() == nullptr && !media->gatewaySession(); }));
}

TEST_F(CallViewsGatewayTest, ARingingCallTakenElsewhereLeavesTheCallPage) {
    tandrell::testkit::CallScenario scenario(server, accountId);
    subscribeConversation(scenario);
    ASSERT_FALSE(HasFailure());
    const QString callId = ring(scenario);
    router->go(shell::paths::call);
    ASSERT_TRUE(waitUntil([&] { return onScreen<RingingCallPanel>() != nullptr; }));

    ASSERT_TRUE(waitUntil(
        [&] { return realtime().subscriberCount(CallEventChannels::channelOf(callId.toStdString())) == 1; }));
    // Another device answers: the ringing call goes without being connected here, and the page does not stay
    // behind.
    scenario.acceptElsewhere(callId, QStringLiteral("another-device"));
    ASSERT_TRUE(waitUntil([&] { return phase() == "idle"; })) << phase();
    ASSERT_TRUE(waitUntil([&] { return path() == shell::paths::chats; })) << path().toStdString();
    EXPECT_EQ(onScreen<IncomingCallDesktopDialog>(), nullptr);
}

TEST_F(CallViewsGatewayTest, TheBadgesMeasureTheRebuiltAudioRoom) {
    tandrell::testkit::CallScenario scenario(server, accountId);
    subscribeConversation(scenario);
    ASSERT_FALSE(HasFailure());
    ring(scenario);
    accept();
    ConnectedCallPanel* panel = onScreen<ConnectedCallPanel>();
    ASSERT_NE(panel, nullptr);
    waitForMeasuredBadges(panel);

    // After a network change the call's gateway side is rebuilt on a new connection.
    const MediaHandle* before = media->audioBridgeHandle();
    tandrell::testkit::waitFor(media->reconnectCallFromScratch());
    ASSERT_TRUE(waitUntil([&] { return callCubit->state().audioBridgeConnected; }));
    ASSERT_NE(media->audioBridgeHandle(), before);
    agent->dropEvents("audio_report");
    agent->waitForEvent("audio_report", [](const Json& e) { return hearsTone(e, 440); });
    ASSERT_EQ(onScreen<ConnectedCallPanel>(), panel);
    for (NetworkQualityBadge* badge : badgesOf(panel)) {
        // The old connection's measurement went with it: a measurement now is the new connection's.
        ASSERT_TRUE(waitUntil([&] {
            return badge->config().handle == media->audioBridgeHandle() && measured(badge);
        })) << badge->bitrateText().toStdString()
            << " " << badge->qualityWord().toStdString();
    }
}

TEST_F(CallViewsGatewayTest, ACallRingingWhileTheCallPageShowsAnEndedCallStillGetsItsDialog) {
    tandrell::testkit::CallScenario scenario(server, accountId);
    subscribeConversation(scenario);
    ASSERT_FALSE(HasFailure());
    const QString first = ring(scenario);
    RoundActionButton* decline = onScreen<IncomingCallDesktopDialog>()->declineButton();
    QTest::mouseClick(decline, Qt::LeftButton, {}, QPoint(decline->width() / 2, 38));
    ASSERT_TRUE(waitUntil([&] { return scenario.serverStatus(first) == QStringLiteral("Hangup"); }));
    ASSERT_TRUE(waitUntil([&] {
        return callCubit->state().ongoingCall &&
               callCubit->state().ongoingCall->callStatus == CallStatus::ended;
    })) << "the declined call's record stays behind";
    // The user is on the call page of that ended call when the next call comes.
    router->go(shell::paths::call);
    ASSERT_EQ(path(), shell::paths::call);

    agent->call("leave_audio");
    const QString second = ring(scenario);
    ASSERT_NE(second, first);
    // The ended call's page gives way, and the dialog stays wherever the user now is.
    ASSERT_TRUE(waitUntil([&] {
        return path() == shell::paths::chats && onScreen<IncomingCallDesktopDialog>();
    })) << path().toStdString();
    EXPECT_EQ(onScreen<IncomingCallDesktopDialog>()->displayName(), "Support Agent");
    EXPECT_EQ(accept(), (std::vector<CallPanelKind>{CallPanelKind::connecting, CallPanelKind::connected}));
    agent->waitForEvent("audio_report", [](const Json& e) { return hearsTone(e, 440); });
}

TEST_F(CallViewsGatewayTest, ACallTheGatewayRefusesEndsWithANotice) {
    tandrell::testkit::CallScenario scenario(server, accountId);
    subscribeConversation(scenario);
    ASSERT_FALSE(HasFailure());
    room = testkit::newRoom();
    agent->createRoom("audiobridge", room, pin, {{"sampling_rate", 48000}});
    // The gateway answers the client's session with 403: the call's token is not one it knows.
    tandrell::testkit::PlacedCall refused = placedCall();
    refused.token = QStringLiteral("gw-token-unknown");
    const QString callId = scenario.place(refused);
    ASSERT_TRUE(waitUntil([&] { return onScreen<IncomingCallDesktopDialog>() != nullptr; }));
    RoundActionButton* button = onScreen<IncomingCallDesktopDialog>()->acceptButton();
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(button->width() / 2, 38));

    ASSERT_TRUE(waitUntil([&] { return !shownNotices.empty(); }));
    EXPECT_EQ(shownNotices.front(), QStringLiteral("The call could not be joined."));
    ASSERT_TRUE(waitUntil([&] { return path() == shell::paths::chats && !callCubit->state().ongoingCall; }));
    EXPECT_TRUE(waitUntil([&] { return scenario.serverStatus(callId) == QStringLiteral("Hangup"); }));
    EXPECT_TRUE(waitUntil([&] { return !media->gatewaySession() && media->audioBridgeHandle() == nullptr; }));
}

// The same window with the application's signed-in frame around its pages.
class CallViewsInLayoutTest : public CallViewsGatewayTest {
protected:
    void SetUp() override {
        withDesktopLayout = true;
        CallViewsGatewayTest::SetUp();
    }
    shell::DesktopLayout* layout() const { return onScreen<shell::DesktopLayout>(); }
    // The sidebar's active-call item, the call card and the call bar: whether any of them shows.
    bool showsACall() const {
        return layout()->activeCallItem()->isVisible() || layout()->callCard()->isVisible() ||
               layout()->callBar()->isVisible();
    }
};

TEST_F(CallViewsInLayoutTest, ADeclinedCallLeavesNoCallBehindInTheSidebar) {
    tandrell::testkit::CallScenario scenario(server, accountId);
    subscribeConversation(scenario);
    ASSERT_FALSE(HasFailure());
    ASSERT_NE(layout(), nullptr);
    EXPECT_FALSE(showsACall());
    const QString callId = ring(scenario);
    ASSERT_TRUE(waitUntil(
        [&] { return layout()->activeCallItem()->isVisible() && layout()->callBar()->isVisible(); }));

    RoundActionButton* decline = onScreen<IncomingCallDesktopDialog>()->declineButton();
    QTest::mouseClick(decline, Qt::LeftButton, {}, QPoint(decline->width() / 2, 38));
    ASSERT_TRUE(waitUntil([&] { return scenario.serverStatus(callId) == QStringLiteral("Hangup"); }));
    ASSERT_TRUE(waitUntil([&] {
        return callCubit->state().ongoingCall &&
               callCubit->state().ongoingCall->callStatus == CallStatus::ended;
    }));
    ASSERT_TRUE(waitUntil([&] { return !showsACall(); }))
        << "item " << layout()->activeCallItem()->isVisible() << ", card "
        << layout()->callCard()->isVisible() << ", bar " << layout()->callBar()->isVisible();
    EXPECT_EQ(path(), shell::paths::chats);
    shoot(root.get(), QStringLiteral("call_gateway_declined_light"));
}

}  // namespace
}  // namespace tandrell::calls
