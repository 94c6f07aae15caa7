/*
 * Runs the call engine against an API double and its real-time double, so that tests can publish
 * on a call's channel and see what the engine does. A test signs in, places a call on the server,
 * shares it as the ongoing call and then lets the engine subscribe. Results are read from the
 * recorded endings, the recorded consent requests and the log lines. The log is also the clock:
 * publish() waits for the engine's received line.
 */
#pragma once

#include "accounts/call_side_reset.h"
#include "accounts/tests/session_fixture.h"
#include "calls/voip_cubit.h"
#include "core/device/device_info_service.h"
#include "platform/realtime/realtime_client.h"
#include "platform/realtime/realtime_subscription.h"
#include "platform/system/memory_secure_store.h"
#include "recording_consent.h"

#include <QCoreApplication>

#include <memory>
#include <string>
#include <vector>

namespace tandrell::calls::testkit {

using platform::realtime::RealtimeClient;
using platform::realtime::RealtimeSubscription;

// The call engine with the handling of its endings recorded; the rest is the engine itself.
class ChannelVoipCubit : public VoipCubit {
public:
    using VoipCubit::VoipCubit;
    // Puts the engine straight into a phase without going through ringing or connecting; the rest
    // of the state takes its defaults.
    void enter(VoipCallState phase) { publish(VoipState{.callState = std::move(phase)}); }

    std::vector<event::CallEnded> ended;

protected:
    // The base handling is not called, so an ending is only noted down and one engine can take
    // many in a row.
    QCoro::Task<void> onCallEnded(event::CallEnded event) override {
        ended.push_back(event);
        co_return;
    }
};

// The engine over the real session holder, the API double and the real-time double it runs; sign-out resets
// the call side as the application does.
class CallChannelFixture : public accounts::testkit::SessionFixture {
protected:
    // publish() waits for a new line with this text, so it must match the engine's wording or each
    // wait runs out.
    static constexpr const char* kReceived = "Centrifuge call_status received on ";

    // The order matters: the base gives the server and the account, and the device id is read only
    // once its storage is in place.
    void SetUp() override {
        SessionFixture::SetUp();
        core::DeviceInfoService::useStorage(std::make_shared<platform::system::MemorySecureStore>());
        deviceId = run(core::DeviceInfoService::getDeviceId()).toStdString();
        conversationId = server.store().addConversation(QStringLiteral("Support"), {accountId}, {900}, false);
        start([this](accounts::AuthCubit::Options& o) {
            // This runs at sign-out, by which time voip and callCubit exist; they are built
            // further down.
            o.resetCallSide = [this] {
                return accounts::resetCallSide(*voip, *callCubit);
            };
        });
        callCubit = std::make_unique<CallCubit>(repository, logger, callStorage);
        VoipCubit::Options options;
        options.storage = callStorage;
        options.connectivity = &connectivity;
        options.seams.consent = consentHolder;
        options.isSignedIn = [this] {
            return cubit && cubit->state().isLoggedIn;
        };
        // The prefix makes a translated key recognisable in expected texts.
        options.translate = [](const QString& key) {
            return QStringLiteral("tr:") + key;
        };
        voip = std::make_unique<ChannelVoipCubit>(cubit.get(), repository, *callCubit, callkeep, logger,
                                                  std::move(options));
    }
    void TearDown() override {
        // The engine holds the session holder and callCubit by pointer and reference, so it goes
        // before the base takes the session apart.
        voip.reset();
        SessionFixture::TearDown();
        core::DeviceInfoService::useStorage(nullptr);
    }

    // A call the agent placed for the signed-in client.
    std::string placeCall(const std::string& uuid, int client = 0) {
        server.store().addCall(QString::fromStdString(uuid), client ? client : accountId, conversationId,
                               QStringLiteral("Agent"));
        return uuid;
    }
    void share(const std::optional<std::string>& uuid, CallStatus status = CallStatus::ringing) {
        // The rest of the call state is kept; without a uuid the ongoing call is simply removed.
        CallState next = callCubit->state();
        next.ongoingCall.reset();
        if (uuid) {
            next.ongoingCall = AppCallData{.state = "s", .uuid = *uuid, .callStatus = status};
        }
        callCubit->emit(std::move(next));
    }

    static QString channelOf(const std::string& uuid) { return CallEventChannels::channelOf(uuid); }
    RealtimeClient* client() const { return voip->callEvents().client(); }
    bool subscribed(const std::string& uuid) const {
        RealtimeSubscription* subscription = voip->callEvents().subscription(channelOf(uuid));
        return subscription != nullptr && subscription->state() == RealtimeSubscription::State::Subscribed;
    }

    // Counts lines, not occurrences. An empty part matches every line.
    int count(const std::string& part) const {
        int found = 0;
        for (const std::string& line : lines) {
            found += line.find(part) != std::string::npos ? 1 : 0;
        }
        return found;
    }
    // Publishes on the call's channel as the server does and waits until the engine has read it.
    void publish(const std::string& uuid, const Json& data) {
        // Counted before publishing, so a quick reader is not missed.
        const int before = count(kReceived);
        ASSERT_EQ(server.realtimeLink().publishOnCall(QString::fromStdString(uuid), data), 1);
        ASSERT_TRUE(waitUntil([&] { return count(kReceived) > before; }));
    }
    // Lets work that is already queued run, which a test needs before it can claim that nothing
    // happened.
    static void drain() {
        for (int i = 0; i < 10; ++i) {
            QCoreApplication::processEvents();
        }
    }

    std::string deviceId;
    int conversationId = 0;
    std::shared_ptr<platform::state::MemoryHydratedStorage> callStorage =
        std::make_shared<platform::state::MemoryHydratedStorage>();
    tandrell::testkit::ScriptedReachability connectivity;
    CallkeepWrapper callkeep;
    std::shared_ptr<RecordingConsent> consentHolder = std::make_shared<RecordingConsent>();
    // Refers to the object the engine holds, so assigning to it resets that object in place.
    RecordingConsent& consent = *consentHolder;
    std::unique_ptr<CallCubit> callCubit;
    std::unique_ptr<ChannelVoipCubit> voip;
};

}  // namespace tandrell::calls::testkit
