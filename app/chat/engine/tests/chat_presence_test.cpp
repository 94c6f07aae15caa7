// Presence from channel joins and leaves and from presence answers.
#include "chat_fixture.h"

namespace tandrell::chat::testkit {
namespace {

// Feeds the engine's participant map from two sources, live joins and leaves on subscribed
// channels and presence answers fetched by request, and checks the entries that come out. An entry
// is found by participant id and type, so the channel is a value inside it and not part of its
// identity. Live events arrive in their own time, so those tests poll with waitUntil before they
// assert, while the request tests run the call to its end first.
class ChatPresenceTest : public ChatFixture {
protected:
    // Null means that the participant has no entry at all, which is different from an entry whose
    // isActive is false.
    const UserPresenceInfo* entry(std::int64_t id, const char* type) {
        return chat->state().activeParticipantMap.find(participantKey(id, type));
    }
    // A whole presence answer of one channel, as the server would write it.
    static Json answer(const std::vector<Json>& connInfos, const std::string& channel) {
        Json presence = Json::object();
        int n = 0;
        for (const Json& info : connInfos) {
            // Keys run conn-1, conn-2 and so on, so up to nine connections keep the order of
            // connInfos even if the object sorts its keys. The test of a bad answer depends on
            // that order.
            const std::string client = "conn-" + std::to_string(++n);
            presence[client] = Json{{"user", "u"},
                                    {"client", client},
                                    {"conn_info", info},
                                    {"chan_info", {{"channel", channel}}}};
        }
        return presence;
    }
    static Json agentInfo(int id, const char* name) {
        return Json{{"userId", id}, {"type", "agent"}, {"username", name}};
    }
};

TEST_F(ChatPresenceTest, JoinsAndLeavesOnAnyChannelDecideOneEntryPerParticipant) {
    const int a = conversation(QStringLiteral("a"));
    const int b = conversation(QStringLiteral("b"));
    signIn();
    run(chat->activateConversations());
    // Both channels have to be subscribed before the agent moves, or an event could go out before
    // the client listens.
    ASSERT_TRUE(waitUntil([&] { return subscribed(a) && subscribed(b); }));

    link().agentJoins(a, kAgent);
    ASSERT_TRUE(waitUntil([&] { return entry(kAgent, "agent") && entry(kAgent, "agent")->isActive; }));
    EXPECT_EQ(entry(kAgent, "agent")->channel, channelOf(a));
    EXPECT_EQ(entry(kAgent, "agent")->username, "agent 900");

    // The agent never joined b, yet a leave there turns its one entry inactive and moves it to b.
    // The latest event decides; channels are not counted.
    link().agentLeaves(b, kAgent);
    ASSERT_TRUE(waitUntil([&] { return !entry(kAgent, "agent")->isActive; }));
    EXPECT_EQ(entry(kAgent, "agent")->channel, channelOf(b));

    link().agentJoins(a, kAgent);
    link().agentLeaves(a, kAgent);
    // The entry still names b from the leave above, so seeing a here shows that new events were
    // taken in.
    ASSERT_TRUE(waitUntil([&] { return entry(kAgent, "agent")->channel == channelOf(a); }));
    EXPECT_FALSE(entry(kAgent, "agent")->isActive);
    // The client's own subscriptions announced it too.
    ASSERT_TRUE(entry(accountId, "client"));
    EXPECT_TRUE(entry(accountId, "client")->isActive);
}

TEST_F(ChatPresenceTest, ChannelInformationThatIsNotTheExpectedObjectIsDropped) {
    const int a = conversation(QStringLiteral("a"));
    signIn();
    run(chat->activateConversations());
    // The client's own entry must exist before the bad joins start, because the size checked at
    // the end includes it.
    ASSERT_TRUE(waitUntil([&] { return subscribed(a) && entry(accountId, "client"); }));
    const std::string channel = channelOf(a);
    struct Case {
        const char* name;
        // Raw bytes, so that a case can hold what no Json value would dump to, such as cut-off
        // text or invalid UTF-8.
        QByteArray chanInfo;
    };
    const Case cases[] = {
        {"no username",
         QByteArray::fromStdString(Json{{"userId", 1}, {"type", "agent"}, {"channel", channel}}.dump())},
        {"a text userId",
         QByteArray::fromStdString(
             Json{{"userId", "2"}, {"type", "agent"}, {"username", "x"}, {"channel", channel}}.dump())},
        {"a real userId",
         QByteArray::fromStdString(
             Json{{"userId", 3.5}, {"type", "agent"}, {"username", "x"}, {"channel", channel}}.dump())},
        {"no channel",
         QByteArray::fromStdString(Json{{"userId", 4}, {"type", "agent"}, {"username", "x"}}.dump())},
        {"not JSON", "{\"userId\": 5,"},
        {"a list", "[5, \"agent\"]"},
        {"bad UTF-8", "{\"userId\":6,\"type\":\"agent\",\"username\":\"\xff\xfe\",\"channel\":\"chat:1\"}"},
        {"nested too deep", QByteArray(200, '[') + QByteArray(200, ']')},
    };
    for (const Case& c : cases) {
        realtime().join(qchannel(a), tandrell::testkit::RealtimeClientInfo{
                                         QStringLiteral("u"), QStringLiteral("c"), {}, c.chanInfo});
    }
    link().agentJoins(a, kAgent);  // a good one after all of them
    // The good join goes out last on the same channel, so with delivery in order its entry shows
    // that the bad ones have had their turn.
    ASSERT_TRUE(waitUntil([&] { return entry(kAgent, "agent") != nullptr; }));
    // Whole numbers also catch lenient reading: the text "2" would appear as 2 if converted, and
    // 3.5 as 3 if truncated.
    for (int id : {1, 2, 3, 4, 5, 6}) {
        EXPECT_EQ(entry(id, "agent"), nullptr) << id;
    }
    // The client and kAgent make 2. The size also catches an entry stored under a key that the
    // loop above does not try.
    EXPECT_EQ(chat->state().activeParticipantMap.size(), 2u);
}

TEST_F(ChatPresenceTest, PresenceAnswersMarkEveryConnectionsParticipantActiveOnce) {
    const int a = conversation(QStringLiteral("a"), {901, 902, 903});
    const int b = conversation(QStringLiteral("b"), {901});
    signIn();
    for (int agent : {901, 902, 903}) {
        link().markAgentPresent(a, agent);
    }
    link().markAgentPresent(b, 901);
    // Counting starts after sign-in and the setup of the link, so the 3 expected below comes from
    // the presence load alone, one publish for each agent.
    int published = 0;
    auto counting = chat->listen([&](const ChatState&) { ++published; });

    run(chat->updatePresenceInfoMap(a));
    // Lets notifications still queued in the event loop reach the listener before the count is
    // read.
    QCoreApplication::processEvents();
    EXPECT_EQ(published, 3);
    for (int agent : {901, 902, 903}) {
        ASSERT_TRUE(entry(agent, "agent")) << agent;
        EXPECT_TRUE(entry(agent, "agent")->isActive);
        EXPECT_EQ(entry(agent, "agent")->channel, channelOf(a));
    }

    // The same agent on two channels of one answer: one entry, from the channel that came last.
    run(chat->updatePresenceInfoMapFromConversationIds({a, b}));
    // Three agents on a and one on b make four presences, but 901 has the same key on both, which
    // leaves three entries.
    EXPECT_EQ(chat->state().activeParticipantMap.size(), 3u);
    EXPECT_EQ(entry(901, "agent")->channel, channelOf(b));
    EXPECT_TRUE(entry(901, "agent")->isActive);
}

// Connections are applied one by one and the first unreadable one ends the load: 901 is kept, 902
// lacks its userId and fails, and 903 is not reached.
TEST_F(ChatPresenceTest, ABadAnswerFailsTheLoadAfterTheAnswersBeforeIt) {
    const int a = conversation(QStringLiteral("a"));
    signIn();
    const std::string channel = channelOf(a);
    Json withoutId = agentInfo(902, "B");
    withoutId.erase("userId");
    // The reply is a data reply and not an error, so the failure has to come from reading its
    // content.
    fail("/getPresenceInfo",
         ApiReply::data(
             Json{{"presence", answer({agentInfo(901, "A"), withoutId, agentInfo(903, "C")}, channel)}}));
    EXPECT_TRUE(failureOf(chat->updatePresenceInfoMap(a)));
    EXPECT_TRUE(entry(901, "agent"));
    EXPECT_FALSE(entry(903, "agent"));

    // This answer is flat, with one connection under each key. The suffixes /1 and /2 keep two
    // connections of the same channel apart and in order.
    Json map = Json::object();
    map[channel + "/1"] = answer({agentInfo(904, "D")}, channel)["conn-1"];
    // The conn_info is complete here; it is the empty chan_info, which names no channel, that
    // makes this connection fail.
    map[channel + "/2"] = Json{
        {"user", "u"}, {"client", "c"}, {"conn_info", agentInfo(905, "E")}, {"chan_info", Json::object()}};
    fail("/getPresenceInfoMap", ApiReply::data(map));
    EXPECT_TRUE(failureOf(chat->updatePresenceInfoMapFromConversationIds({a})));
    EXPECT_TRUE(entry(904, "agent"));
    EXPECT_FALSE(entry(905, "agent"));
}

}  // namespace
}  // namespace tandrell::chat::testkit
