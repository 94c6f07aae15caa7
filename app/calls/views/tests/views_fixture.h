/*
 * Runs the call views against real call state and a real route table while recording what they ask
 * for. A test puts state in with publishCall and RecordingVoipCubit::setPhase, hands services() to
 * the view under test, and then reads events, finishedAsked, mediaCalls and path(). The accept,
 * reject and ended handlers of the engine are replaced, so such a tap leaves a line in events and
 * moves no phase by itself. The service callbacks capture the fixture and read its fields when
 * called, so they must not be used after it is destroyed.
 */
#pragma once

#include "calls/call_cubit.h"
#include "calls/callkeep_wrapper.h"
#include "calls/views/call_view_services.h"
#include "calls/voip_cubit.h"
#include "core/api/auth_repository.h"
#include "core/api/dio_client.h"
#include "core/logging/logger_repository.h"
#include "platform/state/memory_hydrated_storage.h"
#include "platform/system/network_reachability.h"
#include "platform/ui/router.h"
#include "platform/ui/router_view.h"
#include "shell/i18n/fallback_translations.h"
#include "shell/notices/ui_notification_cubit.h"
#include "shell/routes/app_routes.h"
#include "testing/support/scripted_reachability.h"
#include "testing/support/wait_for.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace tandrell::calls::testkit {

using tandrell::testkit::waitUntil;

// The call engine with its event handlers replaced by a record: the views' taps are seen, and the test
// sets the phase itself.
class RecordingVoipCubit : public VoipCubit {
public:
    using VoipCubit::VoipCubit;
    // One entry per recorded event, in handling order; a reject reads like "reject isLocal=0
    // endOnBackend=1".
    std::vector<std::string> events;

    // Starts from a copy of the current state, so the other fields survive and just the phase
    // changes.
    void setPhase(VoipCallState phase) {
        VoipState next = state();
        next.callState = std::move(phase);
        publish(std::move(next));
    }

protected:
    // Publishes nothing and asks no server: the phase stays as the test set it.
    QCoro::Task<void> onAcceptCall(event::AcceptCall) override {
        events.push_back("accept");
        co_return;
    }
    QCoro::Task<void> onRejectCall(event::RejectCall e) override {
        events.push_back(std::string("reject isLocal=") + (e.isLocal ? "1" : "0") +
                         " endOnBackend=" + (e.endOnBackend ? "1" : "0"));
        co_return;
    }
    QCoro::Task<void> onCallEnded(event::CallEnded e) override {
        events.push_back(std::string("ended skip=") + (e.skipSharedTeardown ? "1" : "0") +
                         " endOnBackend=" + (e.endOnBackend ? "1" : "0"));
        co_return;
    }
};

// The state text stays "incoming" whatever the status is. Pass std::nullopt as caller for a record
// without a caller name.
inline AppCallData callRecord(CallStatus status,
                              std::optional<std::string> caller = std::string("Agent Smith")) {
    AppCallData call;
    call.state = "incoming";
    call.uuid = "u-1";
    call.callStatus = status;
    call.caller_name = std::move(caller);
    call.clientName = "Client Jones";
    call.conversationId = "7";
    return call;
}

// Builds a label for one combination of inputs: (true, false, nullopt, true, "/chats") gives
// "signed in, no flag, no call, finished, from /chats".
inline std::string describeCase(bool signedIn, bool flag, std::optional<CallStatus> status, bool finished,
                                const QString& from) {
    return std::string(signedIn ? "signed in" : "signed out") + (flag ? ", flag" : ", no flag") + ", " +
           (status ? std::string(core::models::jsonName(*status)) : std::string("no call")) +
           (finished ? ", finished" : "") + ", from " + from.toStdString();
}

// The call engine and record holder over an unreachable API, the application's route table with placeholder
// pages in a shown router view, and the views' services over them.
class ViewsFixture : public ::testing::Test {
protected:
    ViewsFixture()
        : logger([this](std::string_view line) { lines.emplace_back(line); }),
          client(logger,
                 std::make_shared<core::ConnectivityService>(platform::system::NetworkReachability::system()),
                 std::make_shared<core::SessionHooks>()),
          repository(client, logger) {
        shell::FallbackTranslations::preload();
        // Made before the engine, whose constructor takes a reference to it. Both are given the
        // same storage.
        callCubit = std::make_unique<CallCubit>(repository, logger, storage);
        VoipCubit::Options options;
        options.connectivity = &connectivity;
        options.storage = storage;
        voip =
            std::make_unique<RecordingVoipCubit>(nullptr, repository, *callCubit, callkeep, logger, options);
        router = shell::createRouter(shell::ShellPages::placeholders(), notices);
        // The view holds a raw pointer to the router, so the router comes first. It is started
        // last, with the view already shown.
        view = std::make_unique<platform::ui::RouterView>(router.get());
        view->resize(900, 640);
        view->show();
        router->start();
    }
    ~ViewsFixture() override {
        // The view goes before the router it points to. The engine is closed while the cubit, the
        // wrapper and the logger it refers to still exist; members are destroyed after this body.
        view.reset();
        router.reset();
        voip->close();
    }

    CallViewServices services() {
        CallViewServices s;
        s.voip = voip.get();
        s.calls = callCubit.get();
        s.isSignedIn = [this] {
            // Read at call time, so a test can sign out after the view was built.
            return signedIn;
        };
        s.router = [this] {
            return router.get();
        };
        s.isCallFinished = [this](std::string uuid) -> QCoro::Task<bool> {
            // The question is noted before the answer is given, so a test can check which uuid was
            // asked about.
            finishedAsked.push_back(uuid);
            co_return serverFinished;
        };
        s.muteCall = [this](std::string uuid, bool mute) -> QCoro::Task<void> {
            mediaCalls.push_back("mute " + uuid + (mute ? " on" : " off"));
            co_return;
        };
        s.toggleScreenSharing = [this]() -> QCoro::Task<void> {
            mediaCalls.push_back("toggleScreenSharing");
            co_return;
        };
        return s;
    }
    // Replaces three fields of the current state and keeps the rest; std::nullopt takes the call
    // away.
    void publishCall(std::optional<AppCallData> call, bool showCallScreen = true, bool muted = false) {
        CallState next = callCubit->state();
        next.ongoingCall = std::move(call);
        next.showCallScreen = showCallScreen;
        next.muted = muted;
        callCubit->emit(std::move(next));
    }
    // Empty when the router has no current path.
    QString path() const { return router->currentPath().value_or(QString()); }
    bool logged(const std::string& fragment) const {
        for (const std::string& line : lines) {
            if (line.find(fragment) != std::string::npos) {
                return true;
            }
        }
        return false;
    }
    // Turns the event loop five times, so that queued work which queues more work gets its turn.
    // It checks no condition; waitUntil is there for that.
    static void drain() {
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
        }
    }

    // Declared before the logger, whose callback appends here: members are built in this order and
    // destroyed in reverse, so the lines outlive the logger.
    std::vector<std::string> lines;
    core::LoggerRepository logger;
    core::DioClient client;
    core::AuthRepository repository;
    std::shared_ptr<platform::state::MemoryHydratedStorage> storage =
        std::make_shared<platform::state::MemoryHydratedStorage>();
    tandrell::testkit::ScriptedReachability connectivity;
    CallkeepWrapper callkeep;
    std::unique_ptr<CallCubit> callCubit;
    std::unique_ptr<RecordingVoipCubit> voip;
    shell::UiNotificationCubit notices;
    std::unique_ptr<platform::ui::Router> router;
    std::unique_ptr<platform::ui::RouterView> view;
    bool signedIn = true;
    bool serverFinished = false;
    std::vector<std::string> finishedAsked;
    std::vector<std::string> mediaCalls;
};

}  // namespace tandrell::calls::testkit
