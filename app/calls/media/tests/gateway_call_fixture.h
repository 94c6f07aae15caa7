/*
 * Builds a call stack for each test, in which the holder, the media and the engine share one
 * logger, and takes it down again. SetUp starts the gateway, connects the agent to it, then makes
 * the holder, the media and the engine in the order they depend on each other. accept() writes a
 * call straight into the holder and the engine, and connectCall() joins the room with that call
 * and goes on until the agent hears the client's tone. Log and console lines land in one vector,
 * which count() searches and TearDown scans for the pin and the gateway token.
 */
#pragma once

// The call's media against the real gateway in the test's private network, with the agent as the far end:
// the engine's state is set as an accepted call has it, and the media work through the real facade.
#include "agent_peer.h"
#include "calls/call_cubit.h"
#include "calls/media/gateway_call_media.h"
#include "calls/voip_cubit.h"
#include "core/api/auth_repository.h"
#include "core/api/dio_client.h"
#include "janus_gateway.h"
#include "log_capture.h"
#include "platform/gateway/gateway_errors.h"
#include "platform/rtc/media_devices.h"
#include "platform/rtc/media_stream.h"
#include "platform/rtc/remote_track.h"
#include "platform/rtc/video_renderer.h"
#include "platform/state/memory_hydrated_storage.h"
#include "platform/system/console_line.h"
#include "platform/system/interface_reachability.h"
#include "test_network.h"
#include "testing/support/wait_for.h"

#include <QUuid>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace tandrell::calls::testkit {

using Json = nlohmann::ordered_json;
using platform::rtc::MediaDevices;
using tandrell::testkit::AgentPeer;
using tandrell::testkit::JanusGateway;
using tandrell::testkit::TestNetwork;
using tandrell::testkit::waitUntil;

// Random on each call, so two calls within one test can have separate rooms. accept() uses the
// same id as the call's uuid.
inline std::string newRoom() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
}

// A pin no SDP line or id holds by chance, so the secrets check cannot misfire.
inline std::string newPin() {
    // The Id128 form is 32 hex digits without dashes; the first 12 are kept, so a pin is 16
    // characters long.
    return "pin-" + QUuid::createUuid().toString(QUuid::Id128).left(12).toStdString();
}

// The report must hold both values as numbers. For 440 Hz a reading of 449 passes and 450 does
// not, so the agent's own 880 Hz tone cannot be taken for the client's. The level bound rejects a
// signal too faint to count as heard.
inline bool hearsTone(const Json& report, double frequency) {
    return std::abs(report["frequency_hz"].get<double>() - frequency) < 10 &&
           report["rms_db"].get<double>() > -40;
}

// The level of the first remote track the engine holds; -200 before there is one.
inline double heardDb(const VoipCubit& engine) {
    const auto& streams = engine.state().allStreams;
    // A stream can be listed before it has a track, so both cases give the silent value.
    if (streams.empty() || streams.begin()->second->tracks().empty()) {
        return -200;
    }
    return streams.begin()->second->tracks().front()->audioLevelDb();
}

class GatewayCallFixture : public ::testing::Test {
protected:
    JanusGateway janus;
    std::unique_ptr<AgentPeer> agent;
    std::vector<std::string> lines;
    // The callback appends to `lines`, which is declared earlier and so is destroyed after the
    // logger.
    core::LoggerRepository logger{[this](std::string_view line) {
        lines.emplace_back(line);
    }};
    platform::system::InterfaceReachability reachability;
    core::DioClient dio{logger, std::make_shared<core::ConnectivityService>(reachability),
                        std::make_shared<core::SessionHooks>()};
    core::AuthRepository repository{dio, logger};
    std::shared_ptr<platform::state::MemoryHydratedStorage> storage =
        std::make_shared<platform::state::MemoryHydratedStorage>();
    std::unique_ptr<CallCubit> callCubit;
    CallkeepWrapper callkeep;
    std::shared_ptr<GatewayCallMedia> media;
    std::unique_ptr<VoipCubit> engine;
    platform::system::ConsoleSink previousSink;
    std::string room = newRoom();
    std::string pin = newPin();

    void SetUp() override {
        tandrell::testkit::LogCapture::watchSecret(QString::fromStdString(pin));
        previousSink =
            platform::system::setConsoleSink([this](std::string_view line) { lines.emplace_back(line); });
        // The gateway has to run before the agent can connect to it.
        janus.start();
        agent = std::make_unique<AgentPeer>();
        agent->connect(janus.url(), janus.token());
        callCubit = std::make_unique<CallCubit>(repository, logger, storage);
        GatewayCallMedia::Options options;
        options.rtc.localAddresses = {QString::fromLatin1(TestNetwork::kIceAddress)};
        // GStreamer's fakeaudiosink consumes audio without a sound device, so playback works on a
        // machine that has none.
        options.rtc.audioSink = QStringLiteral("fakeaudiosink");
        // The client sends 440 Hz and the agent 880 Hz, which tells the two directions apart.
        options.microphone = [] {
            return MediaDevices::testTone(440);
        };
        options.reconnectDelay = std::chrono::milliseconds(100);
        // Runs after the defaults and before the media is built, so an override can replace any
        // value set above.
        configure(options);
        media = std::make_shared<GatewayCallMedia>(*callCubit, logger, options);
        VoipCubit::Options engineOptions;
        engineOptions.connectivity = &reachability;
        engineOptions.connectivityQuietPeriod = std::chrono::milliseconds(20);
        engineOptions.storage = storage;
        engineOptions.seams.media = media;
        engine =
            std::make_unique<VoipCubit>(nullptr, repository, *callCubit, callkeep, logger, engineOptions);
        // The engine takes the media through its options, so the media can learn of the engine
        // only once both exist. The pointer is raw: the fixture stays the owner.
        media->attachEngine(engine.get());
    }
    void TearDown() override {
        engine->disposeConectivity();
        // A test that ended its call has no handle left and skips this. Otherwise the disposal is
        // waited out while the engine, the media and the gateway still exist.
        if (media->audioBridgeHandle()) {
            tandrell::testkit::waitFor(media->disposeAudioBridge(room));
        }
        engine->close();
        engine.reset();
        media.reset();
        agent.reset();
        // The sink's lambda captures this fixture, so it must not stay installed after the test.
        // Restoring it here also keeps console output from growing `lines` during the loop below.
        platform::system::setConsoleSink(previousSink);
        // Scanned last, so that what the teardown itself logged is covered too.
        for (const std::string& line : lines) {
            EXPECT_EQ(line.find(pin), std::string::npos) << line;
            EXPECT_EQ(line.find(janus.token().toStdString()), std::string::npos) << line;
        }
    }

    // Options of the media beyond the network, sink and tone every test uses.
    virtual void configure(GatewayCallMedia::Options&) {}

    // The engine's and the holder's state as an accepted call has them.
    AppCallData accept(std::string usedPin = {}) {
        AppCallData call;
        call.state = "incoming";
        call.uuid = room;
        call.callStatus = CallStatus::connecting;
        call.clientName = "Tester";
        // An empty argument means the room's own pin; any other text goes into the call as given,
        // so a test can join with a pin that differs from the room's.
        call.callPin = usedPin.empty() ? pin : usedPin;
        call.token = janus.token().toStdString();
        call.endpoint = janus.url().toString().toStdString();
        // The state is copied, changed and emitted whole, which keeps its other fields as they
        // were.
        CallState shared = callCubit->state();
        shared.ongoingCall = call;
        callCubit->emit(shared);
        VoipState next = engine->state();
        // The engine's phase is already in call, while the call's own callStatus still says
        // connecting.
        next.callState = phase::InCall{call};
        engine->publish(next);
        return call;
    }
    CallMedia::AudioBridgeJoin joinOf(const AppCallData& call) const {
        // The values are matched by position, and the last four are dereferenced unchecked, so the
        // call must have them set, as one from accept() does.
        return {call.uuid, *call.callPin, *call.clientName, *call.endpoint, *call.token};
    }
    // Joins the room the agent made and waits until audio flows both ways.
    void connectCall() {
        agent->createRoom("audiobridge", room, pin, {{"audiolevel_event", true}, {"sampling_rate", 48000}});
        agent->joinAudioRoom(room, pin, "Agent", 880);
        tandrell::testkit::waitFor(media->setupAudioBridge(joinOf(accept())));
        // A failed ASSERT leaves only this helper, not the test that called it, so a caller that
        // must stop has to check HasFailure().
        ASSERT_TRUE(waitUntil([&] { return callCubit->state().audioBridgeConnected; }));
        agent->waitForEvent("audio_report", [](const Json& e) { return hearsTone(e, 440); });
    }
    // Counts lines, not occurrences: a line holding the text twice adds one.
    std::size_t count(const std::string& text) const {
        return std::count_if(lines.begin(), lines.end(),
                             [&](const std::string& line) { return line.find(text) != std::string::npos; });
    }
    // The qualification is needed because this member hides the free function of the same name.
    double heardDb() const { return testkit::heardDb(*engine); }
};

}  // namespace tandrell::calls::testkit
