/*
 * Extends the chat fixture with what a chat event can reach outside the thread: window focus,
 * desktop notifications and calls. SetUp builds these services, and signInWired then hands them to
 * the chat engine as callbacks. After that a test activates its conversations, publishes events on
 * their channels and looks at the recorded calls or the notification-server double. The callbacks
 * read the fixture's members when they are called, so a test can change the focus between two
 * events.
 */
#pragma once

#include "accounts/local_notification_manager.h"
#include "calls/voip_cubit.h"
#include "chat/engine/tests/chat_fixture.h"
#include "chat/engine/tests/manual_clock.h"
#include "notification_server_double.h"
#include "platform/state/memory_hydrated_storage.h"
#include "platform/system/freedesktop_notification_service.h"

#include <QByteArray>
#include <QTemporaryDir>

namespace tandrell::accounts::testkit {
// Only declared here. It must hold the address of a private bus before SetUp runs, which fails on
// an empty one.
extern QString gBusAddress;
}  // namespace tandrell::accounts::testkit

namespace tandrell::chat::testkit {

// The call engine with its event handlers recorded; the call side's own handling comes later.
class RecordingVoipCubit : public calls::VoipCubit {
public:
    using VoipCubit::VoipCubit;
    // Puts the engine straight into a call phase without a call taking place; the other fields of
    // the state keep their defaults.
    void enter(calls::VoipCallState phase) { publish(calls::VoipState{.callState = std::move(phase)}); }

    std::vector<calls::event::IncomingCall> incoming;
    std::vector<calls::event::CallEnded> ended;

protected:
    // Records the event and does not call the base handler, so an event in a test sets off none of
    // the call engine's own handling.
    QCoro::Task<void> onIncomingCall(calls::event::IncomingCall event) override {
        incoming.push_back(event);
        co_return;
    }
    QCoro::Task<void> onCallEnded(calls::event::CallEnded event) override {
        ended.push_back(event);
        co_return;
    }
};

// The chat engine wired to a real call engine, the real notification manager over the notification-server
// double on a private bus, and a window whose focus the test sets.
class ChatEventsFixture : public ChatFixture {
protected:
    void SetUp() override {
        ChatFixture::SetUp();
        ASSERT_FALSE(accounts::testkit::gBusAddress.isEmpty()) << "no private session bus";
        notificationServer = std::make_unique<tandrell::testkit::NotificationServerDouble>();
        // Started before the manager's init() below, so that a notification server is already
        // there when the manager first uses the bus.
        ASSERT_TRUE(notificationServer->start(accounts::testkit::gBusAddress));
        notificationService = std::make_unique<platform::system::FreedesktopNotificationService>();
        accounts::LocalNotificationManager::Options options;
        options.iconFolder = [this] {
            return iconFolder.path();
        };
        notifications = std::make_unique<accounts::LocalNotificationManager>(*notificationService, logger,
                                                                             std::move(options));
        run(notifications->init());
        callCubit = std::make_unique<calls::CallCubit>(repository, logger, callStorage);
        calls::VoipCubit::Options voipOptions;
        voipOptions.storage = callStorage;
        // Takes the call cubit by reference, so that one has to be made first. Both are given the
        // same storage.
        voip = std::make_unique<RecordingVoipCubit>(nullptr, repository, *callCubit, callkeep, logger,
                                                    voipOptions);
    }
    void TearDown() override {
        // The chat engine goes first, because its callbacks capture this fixture and hand out
        // plain pointers to the services it owns.
        chat.reset();
        ChatFixture::TearDown();
    }

    void signInWired() {
        signIn();
        ChatEventServices services;
        services.isWindowFocused = [this]() -> QCoro::Task<bool> {
            // The exception is thrown inside the coroutine, so the chat engine meets it when it
            // awaits the answer, not when it makes the call.
            if (focusFails) {
                throw std::runtime_error("window manager gone");
            }
            co_return focused;
        };
        // Hands out a plain pointer, as the call engine's callback does; the fixture keeps
        // ownership of both.
        services.notifications = [this] {
            return notifications.get();
        };
        services.voipCubit = [this] {
            return voip.get();
        };
        chat->setEventServices(std::move(services));
        // The opener uses `chat` at the moment a notification is opened, so the engine has to be
        // alive then.
        notifications->setConversationOpener(
            [this](std::int64_t id) { return chat->selectConversationById(id); });
    }

    // Activates the conversations and waits until every channel listens.
    void activate(const std::vector<int>& ids) {
        run(chat->activateConversations(true));
        for (int id : ids) {
            ASSERT_TRUE(waitUntil([&] { return subscribed(id); })) << id;
        }
    }

    // Publishes on a channel and waits until the chat engine has handled it and one more marker after it.
    void publishAndSettle(int conversationId, const QByteArray& data) {
        // Read before publishing: a quick delivery already included in the count would leave the
        // wait below without an end.
        const int before = chat->receivedPublications();
        ASSERT_EQ(link().publish(conversationId, data), 1);
        ASSERT_TRUE(waitUntil([&] { return chat->receivedPublications() >= before + 1; }));
        ManualClock::drain();
    }
    void publishAndSettle(int conversationId, const Json& publication) {
        publishAndSettle(conversationId, QByteArray::fromStdString(publication.dump()));
    }

    bool anyLogContains(const std::string& part) const { return logged(part); }

    QTemporaryDir iconFolder;
    std::unique_ptr<tandrell::testkit::NotificationServerDouble> notificationServer;
    std::unique_ptr<platform::system::FreedesktopNotificationService> notificationService;
    std::unique_ptr<accounts::LocalNotificationManager> notifications;
    std::shared_ptr<platform::state::MemoryHydratedStorage> callStorage =
        std::make_shared<platform::state::MemoryHydratedStorage>();
    calls::CallkeepWrapper callkeep;
    std::unique_ptr<calls::CallCubit> callCubit;
    std::unique_ptr<RecordingVoipCubit> voip;
    // The answer of the focus check, which starts as not focused. It is not looked at while
    // `focusFails` is set.
    bool focused = false;
    bool focusFails = false;
};

}  // namespace tandrell::chat::testkit
