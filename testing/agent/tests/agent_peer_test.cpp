/*
 * Drives two agent processes against one shared gateway and checks that the sound, text and screen
 * video sent by one reach the other. Every test builds fresh agents, a room id and a pin, so tests
 * can share the gateway without meeting in the same room. Most steps wait for a command's reply
 * and then judge the outcome by later events. The last test covers refused joins, which surface as
 * AgentError.
 */
#include "agent_peer.h"
#include "janus_gateway.h"
#include "log_capture.h"

#include <QUuid>

#include <gtest/gtest.h>

#include <cmath>

using tandrell::testkit::AgentError;
using tandrell::testkit::AgentPeer;
using tandrell::testkit::JanusGateway;
using tandrell::testkit::LogCapture;
using tandrell::testkit::NoSecretsInLogs;
using Json = AgentPeer::Json;

namespace {

constexpr double kToneToleranceHz = 5.0;
constexpr double kAudibleDb = -30.0;

// The initialiser registers the environment before main() starts the tests. GoogleTest takes
// ownership of the object, so nothing here deletes it.
const auto* const kNoSecrets = ::testing::AddGlobalTestEnvironment(new NoSecretsInLogs);

std::string newPin() {
    const auto pin = "pin-" + QUuid::createUuid().toString(QUuid::WithoutBraces).left(8);
    // The pin is registered before it is returned, so the log watch knows it before any agent can
    // use it.
    LogCapture::watchSecret(pin);
    return pin.toStdString();
}

std::string newRoom() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
}

// Needs both pitch and level: for 880 Hz the reported pitch must lie strictly between 875 and 885
// and the level above -30 dB, so a chance pitch in near silence does not pass.
auto hearsTone(double frequency) {
    return [frequency](const Json& report) {
        return std::abs(report["frequency_hz"].get<double>() - frequency) < kToneToleranceHz &&
               report["rms_db"].get<double>() > kAudibleDb;
    };
}

class AgentPeerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        gateway = new JanusGateway();
        gateway->start();
    }
    static void TearDownTestSuite() {
        delete gateway;
        gateway = nullptr;
    }
    void SetUp() override {
        alice.connect(gateway->url(), gateway->token());
        bob.connect(gateway->url(), gateway->token());
    }

    // Static because the suite hooks run without a fixture object, while each test gets a new
    // fixture and with it new agents.
    static inline JanusGateway* gateway = nullptr;
    AgentPeer alice{"alice"};
    AgentPeer bob{"bob"};
    const std::string room = newRoom();
    const std::string pin = newPin();
};

TEST_F(AgentPeerTest, AgentsInTheAudioRoomHearEachOthersToneAndTalk) {
    alice.createRoom("audiobridge", room, pin, {{"sampling_rate", 48000}, {"audiolevel_event", true}});
    const auto first = alice.joinAudioRoom(room, pin, "Alice", 440);
    // A join reply lists those already in the room: nobody for Alice, then just Alice for Bob. The
    // order of the joins matters.
    EXPECT_TRUE(first["participants"].empty());
    const auto second = bob.joinAudioRoom(room, pin, "Bob", 880);
    ASSERT_EQ(second["participants"].size(), 1u);
    EXPECT_EQ(second["participants"][0]["display"], "Alice");

    // Each agent waits for the other's pitch, so hearing its own tone back would not satisfy the
    // wait.
    alice.waitForEvent("audio_report", hearsTone(880));
    bob.waitForEvent("audio_report", hearsTone(440));
    const auto talking = alice.waitForEvent("audio_talking", [&](const Json& event) {
        return event["id"] == second["id"] && event["talking"] == true;
    });
    EXPECT_TRUE(talking["talking"].get<bool>());
}

TEST_F(AgentPeerTest, TextRoomMessageReachesTheOtherAgent) {
    alice.createRoom("textroom", room, pin);
    alice.joinTextRoom(room, pin, "agent_a", "Agent A");
    const auto joined = bob.joinTextRoom(room, pin, "agent_b", "Agent B");
    ASSERT_EQ(joined["participants"].size(), 1u);
    alice.waitForEvent("text_join", [](const Json& e) { return e["username"] == "agent_b"; });

    bob.sendText(R"({"type":"click","x":10,"y":20})");
    const auto message = alice.waitForEvent("text_message");
    EXPECT_EQ(message["from"], "agent_b");
    // The payload is itself JSON but travels as a plain string, so it must come back character for
    // character.
    EXPECT_EQ(message["text"], R"({"type":"click","x":10,"y":20})");
}

TEST_F(AgentPeerTest, ViewerWaitsForTheScreenSharePublisherAndDecodesItsFrames) {
    alice.createRoom("videoroom", room, pin, {{"publishers", 4}, {"videocodec", "vp8"}});
    // Posted without waiting, because no screen publisher exists yet and the reply depends on one.
    // A call() here would block before Alice could publish.
    const int viewing = bob.post("subscribe_screen", {{"room", room}, {"pin", pin}});
    // A decoy: this publisher lacks the "_screenshare" suffix, so the pending subscription must
    // pass it over.
    alice.call("publish_pattern", {{"room", room}, {"pin", pin}, {"display", "Alice"}});
    const auto publisher =
        alice.call("publish_pattern", {{"room", room}, {"pin", pin}, {"display", "Alice_screenshare"}});
    const auto subscribed = bob.reply(viewing);
    EXPECT_EQ(subscribed["display"], "Alice_screenshare") << "only the screen-share publisher is taken";
    EXPECT_EQ(subscribed["feed"], publisher["id"]);

    const auto first = bob.waitForEvent("video_first_frame");
    EXPECT_EQ(first["width"], 320);
    EXPECT_EQ(first["height"], 240);
    // A report says where the decoded frames are in media time only once one was decoded after the first
    // packet was counted.
    const auto report = bob.waitForEvent("video_report", [](const Json& r) {
        return r["fps"].get<double>() > 0 && r.contains("frame_media_time");
    });
    EXPECT_GT(report["kbps"].get<double>(), 0.0);
    // The packets counted by their media time: a share of the transport's bytes, their newest placed on the
    // agent's clock no later than it arrived, and the decoded frames behind it.
    const auto later = bob.waitForEvent("video_report", [&report](const Json& r) {
        // Requiring a larger media time guarantees a newer report than the first, so the growth
        // check below compares two different moments.
        return r.contains("frame_media_time") &&
               r["media_time"].get<double>() > report["media_time"].get<double>();
    });
    for (const Json& r : {report, later}) {
        EXPECT_GT(r["media_bytes"].get<double>(), 0.0);
        EXPECT_LE(r["media_bytes"].get<double>(), r["bytes_received"].get<double>());
        EXPECT_LE(r["media_at"].get<double>(), r["at"].get<double>());
        EXPECT_LE(r["frame_media_time"].get<double>(), r["media_time"].get<double>());
    }
    EXPECT_GT(later["media_bytes"].get<double>(), report["media_bytes"].get<double>());
}

TEST_F(AgentPeerTest, FailedJoinsCarryTheGatewayErrorCode) {
    alice.createRoom("audiobridge", room, pin);
    struct Case {
        const char* name;
        std::string room;
        std::string pin;
        const char* code;
    };
    // Each case gets one thing wrong: a real room with a bad pin, then an unknown room with a good
    // pin.
    const Case cases[] = {
        {"wrong pin", room, "0000", "error_code: 489"},
        {"no such room", newRoom(), pin, "error_code: 485"},
    };
    for (const auto& c : cases) {
        try {
            bob.joinAudioRoom(c.room, c.pin, "Bob", 880);
            // Records the failure without leaving the test, so the remaining case still runs.
            ADD_FAILURE() << c.name << ": join should fail";
        } catch (const AgentError& error) {
            EXPECT_NE(std::string(error.what()).find(c.code), std::string::npos)
                << c.name << ": " << error.what();
        }
    }
}

}  // namespace
