/*
 * Checks how a conversation is read from JSON, written back, compared, copied and turned into
 * text. Most tests start from one of two inputs: the full sample, which fills the nested parts, or
 * kMinimalChat, in which withMember replaces or drops one member at a time. Reading the minimal
 * one shows the defaults, and dropping its members one by one shows which are required. The
 * remaining tests cover the date zone, the choice of picture and the hiding of tokens.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/models/get_chat_item.h"
#include "core/models/tests/json_test_support.h"
#include "core/models/tests/model_test_data.h"
#include "core/util/tests/scoped_time_zone.h"

namespace tandrell::core::models {
namespace {

using testkit::loadJson;
using testkit::parse;
using testkit::readError;
using testkit::withMember;

// Holds just the nine members a conversation can't be read without. Adding an optional member here
// would weaken the test of defaults, and leaving one of these out would make the reads based on it
// fail.
const Json kMinimalChat = parse(
    R"({"id": 3, "name": "Help", "clientsUnreadMessageCountMap": {}, "agentsUnreadMessageCountMap": {},
        "agentsProfilePictureMap": {}, "clientsProfilePictureMap": {}, "createdAt": "2024-03-01T10:00:00Z",
        "isGroup": false, "unreadCount": 0})");

class ConversationModelsTest : public ::testing::Test {
protected:
    // New York is behind UTC on the dates used here, so confusing local time with UTC would change
    // the results.
    core::testkit::ScopedTimeZone zone_{"America/New_York"};
};

TEST_F(ConversationModelsTest, FullConversationRoundTrips) {
    const Json json = loadJson("chat_full.json");
    const auto chat = GetChatItem::fromJson(json);
    EXPECT_EQ(chat.agentsUnreadMessageCountMap.at(6).unreadCount, 1);
    EXPECT_EQ(chat.agentsProfilePictureMap.at(6), std::nullopt);
    ASSERT_TRUE(chat.lastMessage);
    EXPECT_EQ(chat.lastMessage->senderAgentId, 5);
    EXPECT_EQ(chat.userParticipantsInfo[0].profilePicture->fileUrl, "https://files.example.test/p5.png");

    const Json written = chat.toJson();
    // The sizes must match before the loop, which advances both iterators but checks only the end
    // of the written one. The loop then compares keys pairwise, so a change in member order fails.
    ASSERT_EQ(written.size(), json.size());
    auto expected = json.begin();
    for (auto it = written.begin(); it != written.end(); ++it, ++expected) {
        EXPECT_EQ(it.key(), expected.key());
    }
    // Comparing the dumps covers the order of the entries as well, and the null kept for agent 6.
    EXPECT_EQ(written["agentsProfilePictureMap"].dump(), json["agentsProfilePictureMap"].dump());
    EXPECT_EQ(written["createdAt"], "2024-03-01T10:00:00.000Z");
    EXPECT_EQ(GetChatItem::fromJson(written), chat);
}

TEST_F(ConversationModelsTest, MissingListsAndFlagsReadEmptyAndFalse) {
    const auto chat = GetChatItem::fromJson(kMinimalChat);
    EXPECT_TRUE(chat.clientFcmTokens.empty());
    EXPECT_TRUE(chat.clientParticipants.empty());
    EXPECT_TRUE(chat.userParticipants.empty());
    EXPECT_TRUE(chat.clientParticipantsInfo.empty());
    EXPECT_TRUE(chat.userParticipantsInfo.empty());
    EXPECT_FALSE(chat.isPinned);
    EXPECT_FALSE(chat.isMuted);
    EXPECT_FALSE(chat.lastMessage);
    EXPECT_FALSE(chat.profilePicture);
    const Json written = chat.toJson();
    // The nine members given and the nine left out add up to 18: absent members are written too,
    // as null, false or an empty list, rather than skipped.
    EXPECT_EQ(written.size(), 18u);
    EXPECT_TRUE(written["lastMessage"].is_null());
    EXPECT_EQ(written["userParticipantsInfo"], Json::array());
}

TEST_F(ConversationModelsTest, RequiredMembersMustBePresent) {
    for (const char* key :
         {"clientsUnreadMessageCountMap", "agentsUnreadMessageCountMap", "agentsProfilePictureMap",
          "clientsProfilePictureMap", "createdAt", "isGroup", "unreadCount", "id", "name"}) {
        const std::string error = readError([&] { GetChatItem::fromJson(withMember(kMinimalChat, key)); });
        // rfind with position 0 can match only at the start, so this is a prefix check. The prefix
        // stops after "expected" because the kind expected differs from member to member.
        EXPECT_EQ(error.rfind(std::string("Cannot read GetChatItem at ") + key + ": expected ", 0), 0u)
            << error;
    }
    const Json badDate = "2024-03-01 at ten";
    EXPECT_NE(readError([&] { GetChatItem::fromJson(withMember(kMinimalChat, "createdAt", &badDate)); }), "");
    // lastMessage may be missing, but once present it must be complete. The error gives the nested
    // path, so the inner member can be found from the message alone.
    const Json badLast = parse(R"({"content": "x"})");
    EXPECT_EQ(readError([&] { GetChatItem::fromJson(withMember(kMinimalChat, "lastMessage", &badLast)); }),
              "Cannot read GetChatItem at lastMessage.createdAt: expected ISO-8601 date text, found nothing");
}

TEST_F(ConversationModelsTest, PictureMapsKeepEntriesWithoutAPicture) {
    // JSON names are text, while the map's keys are integers: "12" becomes 12. A null picture
    // still makes an entry, which sets an agent without a picture apart from an agent not listed.
    const Json pictures = parse(R"({"12": null, "7": {"uploadedFileName": "a", "originalFileName": "b",
                                    "fileUrl": "c"}})");
    const auto chat = GetChatItem::fromJson(withMember(kMinimalChat, "agentsProfilePictureMap", &pictures));
    ASSERT_EQ(chat.agentsProfilePictureMap.size(), 2u);
    EXPECT_TRUE(chat.agentsProfilePictureMap.contains(12));
    EXPECT_EQ(chat.agentsProfilePictureMap.at(12), std::nullopt);
    EXPECT_EQ(chat.agentsProfilePictureMap.at(7)->fileUrl, "c");
    // The null value is acceptable, as shown above, so the failure comes from the name, which is
    // not an integer.
    const Json badName = parse(R"({"twelve": null})");
    EXPECT_NE(readError([&] {
                  GetChatItem::fromJson(withMember(kMinimalChat, "clientsProfilePictureMap", &badName));
              }),
              "");
}

TEST_F(ConversationModelsTest, CreatedAtKeepsTheZoneOfItsText) {
    struct Case {
        const char* text;
        bool utc;
        const char* written;
    };
    // Text with a Z or an offset becomes UTC, so 12:00 at +02:00 is written as 10:00Z and the
    // offset is not kept. Text without either stays local and is written without a Z, its hour
    // unchanged. Three fraction digits are written unless microseconds need six, as in .000001.
    const std::vector<Case> cases = {
        {"2024-03-01T10:00:00Z", true, "2024-03-01T10:00:00.000Z"},
        {"2024-03-01T10:00:00", false, "2024-03-01T10:00:00.000"},
        {"2024-03-01T12:00:00+02:00", true, "2024-03-01T10:00:00.000Z"},
        {"2024-03-01 10:00:00.000001", false, "2024-03-01T10:00:00.000001"},
    };
    for (const auto& c : cases) {
        const Json text = c.text;
        const auto chat = GetChatItem::fromJson(withMember(kMinimalChat, "createdAt", &text));
        EXPECT_EQ(chat.createdAt.isUtc(), c.utc) << c.text;
        EXPECT_EQ(chat.toJson()["createdAt"], c.written) << c.text;
    }
}

TEST_F(ConversationModelsTest, PictureUrlFollowsGroupOrFirstAgent) {
    const Json pictures =
        parse(R"({"9": {"uploadedFileName": "a", "originalFileName": "b", "fileUrl": "nine"},
                                    "7": null})");
    const Json own = parse(R"({"uploadedFileName": "g", "originalFileName": "g", "fileUrl": "group"})");
    struct Case {
        bool isGroup;
        std::vector<std::int64_t> agents;
        bool ownPicture;
        std::optional<std::string> url;
    };
    // A group uses its own picture and ignores its agents. Otherwise the first entry of
    // userParticipants decides through the picture map, and the conversation's own picture is
    // ignored: {9, 7} gives "nine", while an empty list gives nothing even with an own picture
    // set. Agent 4 is not in the map, which must also give nothing rather than an error.
    const std::vector<Case> cases = {
        {false, {7, 9}, true, std::nullopt},  // the first agent has none; the second one's does not count
        {false, {9, 7}, false, "nine"},      {false, {}, true, std::nullopt},
        {false, {4}, false, std::nullopt},   {true, {9}, true, "group"},
        {true, {9}, false, std::nullopt},
    };
    for (const auto& c : cases) {
        auto chat = GetChatItem::fromJson(withMember(kMinimalChat, "agentsProfilePictureMap", &pictures));
        chat.isGroup = c.isGroup;
        chat.userParticipants = c.agents;
        if (c.ownPicture) {
            chat.profilePicture = ProfilePicturePayload::fromJson(own);
        }
        EXPECT_EQ(chat.profilePictureUrl(), c.url);
    }
}

TEST_F(ConversationModelsTest, UnreadMapOrderDoesNotMatter) {
    const Json ab = parse(R"({"1": {"name": "A", "unreadCount": 1}, "2": {"name": "B", "unreadCount": 0}})");
    const Json ba = parse(R"({"2": {"name": "B", "unreadCount": 0}, "1": {"name": "A", "unreadCount": 1}})");
    const auto first = GetChatItem::fromJson(withMember(kMinimalChat, "clientsUnreadMessageCountMap", &ab));
    const auto second = GetChatItem::fromJson(withMember(kMinimalChat, "clientsUnreadMessageCountMap", &ba));
    EXPECT_EQ(first, second);
    // Equal conversations must have equal hashes, so the hash can't depend on the order of map
    // entries either.
    EXPECT_EQ(first.hash(), second.hash());
    // Participant lists, unlike the maps, do compare in order; profilePictureUrl relies on which
    // agent comes first.
    const Json participants = parse("[1, 2]");
    const Json swapped = parse("[2, 1]");
    EXPECT_NE(GetChatItem::fromJson(withMember(kMinimalChat, "clientParticipants", &participants)),
              GetChatItem::fromJson(withMember(kMinimalChat, "clientParticipants", &swapped)));
}

TEST_F(ConversationModelsTest, CopyWithFlipsFlagsAndClearsTheLastMessage) {
    const auto chat = GetChatItem::fromJson(loadJson("chat_full.json"));
    // The lambda changes the copy that with() returns. The original must keep its last message,
    // which the final check confirms.
    const auto muted = with(chat, [](GetChatItem& c) {
        c.isMuted = true;
        c.lastMessage.reset();
    });
    EXPECT_TRUE(muted.isMuted);
    EXPECT_FALSE(muted.lastMessage);
    EXPECT_EQ(muted.isPinned, chat.isPinned);
    EXPECT_EQ(muted.agentsProfilePictureMap, chat.agentsProfilePictureMap);
    EXPECT_EQ(muted.userParticipantsInfo, chat.userParticipantsInfo);
    EXPECT_TRUE(chat.lastMessage);
}

TEST_F(ConversationModelsTest, TextForms) {
    EXPECT_EQ(GetChatItemUnreadMapItem::fromJson(parse(R"({"name": "Ann", "unreadCount": 2})")).toString(),
              "GetChatItemUnreadMapItem(name: Ann, unreadCount: 2)");
    const auto participant = GetChatParticipantInfo::fromJson(
        parse(R"({"id": 5, "name": "Bob", "profilePicture": {"uploadedFileName": "u", "originalFileName": "o",
                  "fileUrl": "f"}})"));
    EXPECT_EQ(
        participant.toString(),
        "GetChatParticipantInfo(id: 5, name: Bob, profilePicture: ProfilePicturePayload(uploadedFileName: u, "
        "originalFileName: o, fileUrl: f))");
    const std::string chat = GetChatItem::fromJson(loadJson("chat_full.json")).toString();
    EXPECT_EQ(
        chat.rfind("GetChatItem(id: 77, name: Support, profilePicture: null, clientsUnreadMessageCountMap: "
                   "{12: GetChatItemUnreadMapItem(name: Ann Client, unreadCount: 2)}, ",
                   0),
        0u)
        << chat;
    EXPECT_NE(chat.find("agentsProfilePictureMap: {5: ProfilePicturePayload("), std::string::npos);
    EXPECT_NE(chat.find("6: null}"), std::string::npos);
    // The trailing Z marks a UTC time, which the text form doesn't convert to the fixture's zone.
    EXPECT_NE(chat.find("createdAt: 2024-03-01 10:00:00.000Z, "), std::string::npos);
    EXPECT_NE(chat.find("clientFcmTokens: [***], "), std::string::npos);
    // The search runs over the whole text, so a token printed by some other member would be caught
    // too.
    EXPECT_EQ(chat.find("fcm-secret-1"), std::string::npos);
}

TEST_F(ConversationModelsTest, ProfilePictureKeepsItsStoredKeys) {
    const Json stored = parse(R"({"uploadedFileName": "u", "originalFileName": "o", "fileUrl": "f"})");
    // Comparing dumps fixes the spelling and the order of the keys, so renaming one in describe()
    // fails here before it can make sessions already stored unreadable.
    EXPECT_EQ(ProfilePicturePayload::fromJson(stored).toJson().dump(), stored.dump());
    EXPECT_NE(readError([&] { ProfilePicturePayload::fromJson(withMember(stored, "fileUrl")); }), "");
}

}  // namespace
}  // namespace tandrell::core::models
