#pragma once

// An agent's call as a signed-in user meets it, with real media: the session holder, the chat engine and the
// call engine over the API and real-time doubles, the call's media on the real gateway in the test's private
// network, and the agent as the far end.
#include "chat/engine/tests/chat_fixture.h"

#include "calls/voip_call_state.h"
#include "core/device/device_info_service.h"
#include "gateway_call_fixture.h"
#include "platform/system/memory_secure_store.h"
#include "testing/calls/call_scenario.h"
#include "testing/calls/recording_seams.h"

namespace tandrell::calls::testkit {

class AcceptRoadFixture : public chat::testkit::ChatFixture {
protected:
    void SetUp() override {
        ChatFixture::SetUp();
        tandrell::testkit::LogCapture::watchSecret(QString::fromStdString(pin));
        previousSink = platform::system::setConsoleSink(
            [this](std::string_view line) { engineLines.emplace_back(line); });
        core::DeviceInfoService::useStorage(std::make_shared<platform::system::MemorySecureStore>());
        janus.start();
        agent = std::make_unique<AgentPeer>();
        agent->connect(janus.url(), janus.token());
        signIn();
        callCubit = std::make_unique<CallCubit>(repository, logger, callStorage);
        GatewayCallMedia::Options mediaOptions;
        mediaOptions.rtc.localAddresses = {QString::fromLatin1(TestNetwork::kIceAddress)};
        mediaOptions.rtc.audioSink = QStringLiteral("fakeaudiosink");
        mediaOptions.microphone = [] {
            return platform::rtc::MediaDevices::testTone(440);
        };
        configureMedia(mediaOptions);
        media = std::make_shared<GatewayCallMedia>(*callCubit, logger, mediaOptions);
        VoipCubit::Options options;
        options.storage = callStorage;
        options.connectivity = reachability.get();
        options.seams = seams.seams();
        options.seams.media = media;
        options.isSignedIn = [this] {
            return cubit && cubit->state().isLoggedIn;
        };
        options.readinessRepeatDelay = std::chrono::milliseconds(50);
        configureEngine(options);
        engine = std::make_unique<VoipCubit>(cubit.get(), repository, *callCubit, callkeep, logger, options);
        media->attachEngine(engine.get());
        run(engine->handleVoipSetup());
        chat::ChatEventServices services;
        services.voipCubit = [this] {
            return engine.get();
        };
        chat->setEventServices(std::move(services));
    }
    void TearDown() override {
        if (engine) {
            engine->close();
            // Requests the engine left running get their answers before the client they use goes.
            tandrell::testkit::waitUntil([] { return false; }, std::chrono::milliseconds(60));
        }
        engine.reset();
        media.reset();
        chat.reset();
        agent.reset();
        platform::system::setConsoleSink(previousSink);
        for (const std::string& line : engineLines) {
            EXPECT_EQ(line.find(pin), std::string::npos) << line;
            EXPECT_EQ(line.find(janus.token().toStdString()), std::string::npos) << line;
        }
        EXPECT_FALSE(logged(pin));
        EXPECT_FALSE(logged(janus.token().toStdString()));
        ChatFixture::TearDown();
    }
    // Seams of the engine beyond the media, before the engine is made; the recording ones by default.
    virtual void configureEngine(VoipCubit::Options&) {}
    // Options of the media beyond the network, sink and tone every test uses.
    virtual void configureMedia(GatewayCallMedia::Options&) {}
    std::string phase() const { return phaseText(engine->state().callState); }
    // The conversation the scenario's calls come in, as the chat engine subscribed it.
    void subscribeConversation(tandrell::testkit::CallScenario& scenario) {
        const int conversationId = scenario.conversation();
        run(chat->activateConversations(true));
        ASSERT_TRUE(waitUntil([&] { return subscribed(conversationId); }));
    }
    // An engine line or a log record holds `part`.
    bool sawLine(const std::string& part) const {
        for (const std::string& line : engineLines) {
            if (line.find(part) != std::string::npos) {
                return true;
            }
        }
        return logged(part);
    }
    bool waitLine(const std::string& part) {
        return waitUntil([&] { return sawLine(part); });
    }
    // The call the agent places carries the gateway's address and token and the pin of its rooms.
    tandrell::testkit::PlacedCall placedCall() const {
        tandrell::testkit::PlacedCall call;
        call.callId = QString::fromStdString(room);
        call.pin = QString::fromStdString(pin);
        call.token = janus.token();
        call.endpoint = janus.url().toString();
        return call;
    }

    tandrell::testkit::JanusGateway janus;
    std::unique_ptr<AgentPeer> agent;
    std::string room = testkit::newRoom();
    std::string pin = testkit::newPin();
    std::vector<std::string> engineLines;
    platform::system::ConsoleSink previousSink;
    tandrell::testkit::RecordingSeams seams;
    std::shared_ptr<platform::state::MemoryHydratedStorage> callStorage =
        std::make_shared<platform::state::MemoryHydratedStorage>();
    CallkeepWrapper callkeep;
    std::unique_ptr<CallCubit> callCubit;
    std::shared_ptr<GatewayCallMedia> media;
    std::unique_ptr<VoipCubit> engine;
};

}  // namespace tandrell::calls::testkit
