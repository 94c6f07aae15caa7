// The relays that reach nothing on this desktop: what they give, and the forms they keep.
#include "calls/app_queue_data.h"
#include "calls/call_action_relay.h"
#include "calls/call_publication.h"
#include "calls/persistent_queue.h"
#include "calls/telecom_channel.h"
#include "testing/support/wait_for.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

namespace tandrell::calls {
namespace {

using core::models::CallStatus;
using core::models::Json;

template <class T>
T run(QCoro::Task<T> task) {
    return tandrell::testkit::waitFor(std::move(task));
}

TEST(CallActionRelay, LooksTenTimesThenGivesFalseAndSendsNothing) {
    int lookups = 0;
    CallActionRelayOptions options;
    options.lookupInterval = std::chrono::milliseconds(2);
    options.lookup = [&lookups]() -> CallActionsPort::Listener {
        ++lookups;
        return CallActionsPort::lookup();
    };
    EXPECT_FALSE(run(sendToMainIsolate("reroute", Json{{"route", "/chats"}}, options)));
    EXPECT_EQ(lookups, kRelayPortLookups);
}

TEST(CallActionRelay, AFoundPortGetsTheEventAndItsPayload) {
    std::vector<Json> received;
    int lookups = 0;
    CallActionRelayOptions options;
    options.lookupInterval = std::chrono::milliseconds(1);
    options.lookup = [&]() -> CallActionsPort::Listener {
        if (++lookups < 4) {
            return {};
        }
        return [&received](const Json& message) {
            received.push_back(message);
        };
    };
    EXPECT_TRUE(run(sendToMainIsolate("STOP_REMOTE_ACCESS", Json::object(), options)));
    EXPECT_EQ(lookups, 4);
    EXPECT_EQ(received,
              (std::vector<Json>{Json{{"event", "STOP_REMOTE_ACCESS"}, {"payload", Json::object()}}}));
}

TEST(PersistentQueue, FailsWithoutAnAsynchronousPreferenceStore) {
    using Queue = PersistentQueue<AppQueueData>;
    Queue::Encoder encoder = [](const Json& json) {
        return AppQueueData::fromJson(json);
    };
    EXPECT_THROW(run(Queue::getInstance(encoder)), QueueStoreMissingError);
}

TEST(AppQueueData, WritesItsFourteenKeysInOrderAndReadsThemBack) {
    AppQueueData entry;
    entry.id = "q1";
    entry.state = "incoming";
    entry.uuid = "u1";
    entry.isLocal = true;
    entry.callStatus = CallStatus::ringing;
    entry.callPin = "1234";
    entry.token = "gw-token";
    const Json json = entry.toJson();
    std::vector<std::string> keys;
    for (const auto& [key, value] : json.items()) {
        keys.push_back(key);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "origin", "state", "isLocal", "uuid", "caller_id",
                                              "conversationId", "caller_id_type", "caller_name", "callStatus",
                                              "clientName", "callPin", "token", "endpoint"}));
    EXPECT_EQ(json["callStatus"], "ringing");
    EXPECT_EQ(AppQueueData::fromJson(json), entry);
    EXPECT_EQ(entry.toString().find("1234"), std::string::npos);
    EXPECT_EQ(entry.toString().find("gw-token"), std::string::npos);
}

TEST(TelecomChannel, IsReadyFromTheStartAndKeepsAtMostTheCapacityOfRecentIds) {
    TelecomChannel& channel = TelecomChannel::instance();
    EXPECT_EQ(&channel, &TelecomChannel::instance());
    EXPECT_EQ(&channel.queue(), &CallEventQueue::instance());
    EXPECT_FALSE(channel.initialized());
    EXPECT_FALSE(channel.listening());
    run(channel.ready());
    run(channel.setCallNotificationTheme(true));
    for (int i = 0; i < 200; ++i) {
        channel.recentCallIds().add("call-" + std::to_string(i));
    }
    EXPECT_EQ(channel.recentCallIds().size(), 128u);
    EXPECT_FALSE(channel.recentCallIds().contains("call-71"));
    EXPECT_TRUE(channel.recentCallIds().contains("call-72"));
}

// Members read as their text form; null is absent; only a UTF-8 JSON object is a publication.
TEST(CallPublication, ReadsMembersAsTextAndRejectsAllButObjects) {
    const auto read = CallPublication::read(
        R"({"status":"Accepted","callId":17,"acceptedByDeviceId":null,"agentName":"Dana","reason":true})");
    ASSERT_TRUE(read);
    EXPECT_EQ(*read,
              (CallPublication{.status = "Accepted", .callId = "17", .agentName = "Dana", .reason = "true"}));
    EXPECT_EQ(CallPublication::read("{}"), CallPublication{});
    for (const QByteArray& bad :
         {QByteArray(""), QByteArray("[]"), QByteArray("42"), QByteArray("{\"a\":"),
          QByteArray("{\"status\":\"\xff\"}"), QByteArray(200, '[') + QByteArray(200, ']')}) {
        EXPECT_FALSE(CallPublication::read(bad)) << bad.left(20).toStdString();
    }
}

}  // namespace
}  // namespace tandrell::calls
