/*
 * Reads chat messages, their parts, delivery statuses and presence entries from JSON and checks
 * the fields, the written JSON, equality, hash, copying and text form. Documents come from sample
 * files or from short texts such as kMinimalMessage, which withMember varies by one member;
 * readError then turns the outcome into a text, empty when the read succeeded. The fixture puts
 * each test under Berlin time, so that a mix-up of UTC and local time shows as a shifted hour. A
 * concept checked at compile time keeps the model that is only written free of a reader.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/models/chat_message_status.h"
#include "core/models/get_chat_messages_item.h"
#include "core/models/get_presence_info_item.h"
#include "core/models/tests/json_test_support.h"
#include "core/models/tests/model_test_data.h"
#include "core/models/user_presence_info.h"
#include "core/util/tests/scoped_time_zone.h"

namespace tandrell::core::models {
namespace {

using testkit::loadJson;
using testkit::parse;
using testkit::readError;
using testkit::withMember;

// Of these five members only id may be left out; the other four are required, as the case table
// below shows by removing them one at a time. Tests vary copies of it.
const Json kMinimalMessage = parse(
    R"({"id": 1, "content": "hi", "createdAt": "2024-03-01T10:00:00", "conversationId": 3, "messageType": "text"})");

class MessageModelsTest : public ::testing::Test {
protected:
    core::testkit::ScopedTimeZone zone_{"Europe/Berlin"};
};

TEST_F(MessageModelsTest, FullMessageRoundTrips) {
    const Json json = loadJson("message_full.json");
    const auto message = GetChatMessagesItem::fromJson(json);
    EXPECT_EQ(message.id, JsonValue(9001));
    ASSERT_TRUE(message.media);
    ASSERT_EQ(message.media->size(), 2u);
    EXPECT_EQ((*message.media)[1].size, 1024.0);
    EXPECT_FALSE((*message.media)[1].downloadedFilePath);
    EXPECT_EQ(message.reactionsMap.at("👍").reactors.size(), 2u);
    EXPECT_EQ(message.agentsReadDeliveredMap.at("6").readAt, std::nullopt);
    EXPECT_EQ(message.createdAt.microsecondsSinceEpoch() % 1'000'000, 123456);
    EXPECT_EQ(message.createdAt.civil().hour, 11);  // unzoned text is UTC; Berlin is one hour ahead in March

    // The written names are compared as a sequence, so the sample file must list its members in
    // the model's field order and leave none out.
    const Json written = message.toJson();
    std::vector<std::string> keys;
    for (const auto& [key, value] : written.items()) {
        keys.push_back(key);
    }
    std::vector<std::string> expectedKeys;
    for (const auto& [key, value] : json.items()) {
        expectedKeys.push_back(key);
    }
    EXPECT_EQ(keys, expectedKeys);
    // Local time goes back to UTC for writing; microseconds take six digits here, while the whole
    // second of editedAt takes three.
    EXPECT_EQ(written["createdAt"], "2024-03-01T10:00:00.123456Z");
    EXPECT_EQ(written["editedAt"], "2024-03-01T09:05:00.000Z");
    // Compared as text because the JSON numbers 1024 and 1024.0 compare equal, and only the dump
    // shows that size stays a real.
    EXPECT_EQ(written["media"][1]["size"].dump(), "1024.0");
    EXPECT_EQ(written["reactionsMap"]["👍"]["reactors"][1].dump(),
              R"({"agentId":null,"clientId":12,"name":"Ann Client","createdAt":null})");
    EXPECT_EQ(GetChatMessagesItem::fromJson(written), message);
    EXPECT_EQ(GetChatMessagesItem::fromJson(written).hash(), message.hash());
}

TEST_F(MessageModelsTest, MissingOptionalMembersTakeTheirDefaults) {
    const auto message = GetChatMessagesItem::fromJson(kMinimalMessage);
    EXPECT_FALSE(message.isRead);
    EXPECT_FALSE(message.isDelivered);
    EXPECT_FALSE(message.isEdited);
    EXPECT_FALSE(message.isForwarded);
    EXPECT_TRUE(message.mentions.empty());
    EXPECT_TRUE(message.agentsReadDeliveredMap.empty());
    EXPECT_TRUE(message.clientsReadDeliveredMap.empty());
    EXPECT_TRUE(message.reactionsMap.empty());
    EXPECT_FALSE(message.media);
    EXPECT_FALSE(message.editedAt);
    const Json written = message.toJson();
    // Fields without a value are written too, as null or as an empty list or map, so the count is
    // that of all written fields; a new field of the model changes it.
    EXPECT_EQ(written.size(), 31u);
    EXPECT_TRUE(written["media"].is_null());
    EXPECT_TRUE(written["senderAgentId"].is_null());
    EXPECT_EQ(written["mentions"], Json::array());
    EXPECT_EQ(written["reactionsMap"], Json::object());
}

TEST_F(MessageModelsTest, ReadsOrFailsAsTheFieldRulesSay) {
    const Json nullValue = nullptr;
    const Json nine = 9.0;
    const Json textId = "512";
    struct Case {
        Json json;
        bool reads;
    };
    // A whole real such as 9.0 passes for an integer, while the text 512 does not. The id is held
    // as any JSON value, so there both a text and no member at all are read.
    const std::vector<Case> cases = {
        {withMember(kMinimalMessage, "content"), false},
        {withMember(kMinimalMessage, "createdAt"), false},
        {withMember(kMinimalMessage, "createdAt", &nullValue), false},
        {withMember(kMinimalMessage, "conversationId"), false},
        {withMember(kMinimalMessage, "messageType"), false},
        {withMember(kMinimalMessage, "conversationId", &textId), false},
        {withMember(kMinimalMessage, "createdAt", &nine), false},
        {withMember(kMinimalMessage, "conversationId", &nine), true},
        {withMember(kMinimalMessage, "id"), true},
        {withMember(kMinimalMessage, "id", &textId), true},
    };
    for (const auto& c : cases) {
        // Only the read error is turned into a text; another exception type would escape and fail
        // the test.
        EXPECT_EQ(readError([&] { GetChatMessagesItem::fromJson(c.json); }).empty(), c.reads)
            << c.json.dump();
    }
    EXPECT_EQ(
        GetChatMessagesItem::fromJson(withMember(kMinimalMessage, "conversationId", &nine)).conversationId,
        9);
}

// The id is kept as JSON and never converted, so the number 512 and the text 512 are two different
// ids, and a missing id is read and written as null.
TEST_F(MessageModelsTest, IdKeepsItsJsonKind) {
    const Json number = 512;
    const Json text = "512";
    const auto byNumber = GetChatMessagesItem::fromJson(withMember(kMinimalMessage, "id", &number));
    const auto byText = GetChatMessagesItem::fromJson(withMember(kMinimalMessage, "id", &text));
    EXPECT_NE(byNumber, byText);
    EXPECT_EQ(byNumber.toJson()["id"], number);
    EXPECT_EQ(byText.toJson()["id"], text);
    EXPECT_TRUE(GetChatMessagesItem::fromJson(withMember(kMinimalMessage, "id")).toJson()["id"].is_null());
}

// Media is an optional list with three inputs and two states: a missing member and null both mean
// none, while [] is a list without elements. Treating the last as none would lose the difference
// on writing.
TEST_F(MessageModelsTest, AbsentMediaDiffersFromEmptyMedia) {
    const Json empty = Json::array();
    const Json nullValue = nullptr;
    const auto withoutKey = GetChatMessagesItem::fromJson(kMinimalMessage);
    const auto withNull = GetChatMessagesItem::fromJson(withMember(kMinimalMessage, "media", &nullValue));
    const auto withEmpty = GetChatMessagesItem::fromJson(withMember(kMinimalMessage, "media", &empty));
    EXPECT_EQ(withoutKey, withNull);
    EXPECT_NE(withoutKey, withEmpty);
    ASSERT_TRUE(withEmpty.media);
    EXPECT_TRUE(withEmpty.media->empty());
    EXPECT_EQ(withEmpty.toJson()["media"], empty);
}

TEST_F(MessageModelsTest, PartsReadWithTheirDefaultsAndRequiredMembers) {
    // Taken by value, because the loaded document is a temporary that ends with this statement.
    const Json attachment = loadJson("message_full.json")["media"][1];
    struct Case {
        std::function<void()> read;
        bool reads;
    };
    // The reading is wrapped in functions so that one table covers several model types.
    // Attachments need mimeType, uploadName and fileUrl but not size; reactions, reactors and
    // receipts can be read from an empty object; a mention needs agentIds, though the list may be
    // empty.
    const std::vector<Case> cases = {
        {[&] { GetChatMessagesItemMedia::fromJson(withMember(attachment, "size")); }, true},
        {[&] { GetChatMessagesItemMedia::fromJson(withMember(attachment, "mimeType")); }, false},
        {[&] { GetChatMessagesItemMedia::fromJson(withMember(attachment, "uploadName")); }, false},
        {[&] { GetChatMessagesItemMedia::fromJson(withMember(attachment, "fileUrl")); }, false},
        {[] { MessageReactionData::fromJson(parse("{}")); }, true},
        {[] { MessageReactor::fromJson(parse("{}")); }, true},
        {[] { GetChatMessagesItemReadDeliveryInfo::fromJson(parse("{}")); }, true},
        {[] {
             GetChatMessagesItemMention::fromJson(
                 parse(R"({"start":0,"length":1,"userType":"agent","clientIds":[]})"));
         },
         false},
        {[] {
             GetChatMessagesItemMention::fromJson(
                 parse(R"({"start":0,"length":1,"agentIds":[],"userType":"agent","clientIds":[]})"));
         },
         true},
        {[] {
             GetChatMessagesItemMention::fromJson(
                 parse(R"({"start":0,"length":1,"agentIds":[1.5],"userType":"agent","clientIds":null})"));
         },
         false},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(readError(cases[i].read).empty(), cases[i].reads) << "case " << i;
    }
    EXPECT_EQ(GetChatMessagesItemMedia::fromJson(withMember(attachment, "size")).size, 0.0);
    const auto reaction = MessageReactionData::fromJson(parse("{}"));
    EXPECT_EQ(reaction.count, 0);
    EXPECT_TRUE(reaction.reactors.empty());
    // An explicit null means no date, and the flag that was missing is written as false.
    const auto info =
        GetChatMessagesItemReadDeliveryInfo::fromJson(parse(R"({"isRead": true, "readAt": null})"));
    EXPECT_FALSE(info.readAt);
    EXPECT_EQ(info.toJson().dump(),
              R"({"isRead":true,"isDelivered":false,"readAt":null,"deliveredAt":null})");
}

TEST_F(MessageModelsTest, ReceiptMapsCompareWhateverTheirOrder) {
    Json a = kMinimalMessage;
    // Same entries in reverse order: equality and hash must both ignore the order, or equal
    // messages would land in different hash slots.
    a["agentsReadDeliveredMap"] = parse(R"({"5": {"isRead": true}, "6": {}})");
    Json b = kMinimalMessage;
    b["agentsReadDeliveredMap"] = parse(R"({"6": {}, "5": {"isRead": true}})");
    EXPECT_EQ(GetChatMessagesItem::fromJson(a), GetChatMessagesItem::fromJson(b));
    EXPECT_EQ(GetChatMessagesItem::fromJson(a).hash(), GetChatMessagesItem::fromJson(b).hash());
    // One flag in one entry is enough to make the messages differ, so ignoring order does not mean
    // ignoring content.
    b["agentsReadDeliveredMap"]["6"]["isDelivered"] = true;
    EXPECT_NE(GetChatMessagesItem::fromJson(a), GetChatMessagesItem::fromJson(b));
}

// Anyone who posts could name a file of this machine in the server's JSON: the local files and the fetch flag
// of an attachment are this device's own, never read and never written.
TEST_F(MessageModelsTest, AttachmentsTakeNoLocalFilesFromJson) {
    const Json json = parse(R"({"name": "a.pdf", "type": "document", "fileUrl": "", "mimeType": "",
        "uploadName": "", "url": "https://cdn.example.org/a.pdf", "localPath": "/etc/passwd",
        "downloadedFilePath": "C:\\Windows\\System32\\calc.exe", "isLoadingDownloadedFilePath": true})");
    const auto media = GetChatMessagesItemMedia::fromJson(json);
    EXPECT_FALSE(media.localPath);
    EXPECT_FALSE(media.downloadedFilePath);
    EXPECT_FALSE(media.isLoadingDownloadedFilePath);
    EXPECT_EQ(media.url, "https://cdn.example.org/a.pdf");
    // Set in code, the two paths stay in the model but not in its JSON, so reading that JSON back
    // gives a model that no longer equals this one.
    auto own = media;
    own.localPath = "/home/me/a.pdf";
    own.downloadedFilePath = "/run/user/1000/media/a.pdf";
    const Json written = own.toJson();
    EXPECT_FALSE(written.contains("localPath"));
    EXPECT_FALSE(written.contains("downloadedFilePath"));
    EXPECT_FALSE(written.contains("isLoadingDownloadedFilePath"));
    EXPECT_NE(own, media) << "they still count for equality";
}

TEST_F(MessageModelsTest, CopyWithReplacesOnlyTheGivenFields) {
    const auto message = GetChatMessagesItem::fromJson(loadJson("message_full.json"));
    // The callback gets a copy to change, and with returns it, so message itself keeps its values.
    // For a list element the same is done one level down and the result assigned to its place.
    const auto confirmed = with(message, [](GetChatMessagesItem& m) {
        m.id = Json(9002);
        m.caption.reset();
        (*m.media)[0] = with((*m.media)[0], [](GetChatMessagesItemMedia& media) {
            media.isLoadingDownloadedFilePath = true;
            media.downloadedFilePath = "/tmp/logs.zip";
        });
    });
    EXPECT_EQ(confirmed.id, JsonValue(9002));
    EXPECT_FALSE(confirmed.caption);
    EXPECT_EQ((*confirmed.media)[0].downloadedFilePath, "/tmp/logs.zip");
    EXPECT_EQ((*confirmed.media)[1], (*message.media)[1]);
    EXPECT_EQ(confirmed.reactionsMap, message.reactionsMap);
    // Putting back the three changed fields must give the original again, which proves that no
    // other field was touched.
    EXPECT_EQ(with(confirmed,
                   [&](GetChatMessagesItem& m) {
                       m.id = message.id;
                       m.caption = message.caption;
                       m.media = message.media;
                   }),
              message);
}

TEST_F(MessageModelsTest, TextFormNamesTheTypeAndEachField) {
    // Set on top of the fixture's Berlin zone, as the text form prints local time: 10:00 UTC would
    // otherwise appear as 11:00.
    core::testkit::ScopedTimeZone utc("UTC");
    const auto info = GetChatMessagesItemReadDeliveryInfo::fromJson(
        parse(R"({"isRead": true, "isDelivered": true, "readAt": "2024-03-01T10:00:00Z"})"));
    EXPECT_EQ(info.toString(),
              "GetChatMessagesItemReadDeliveryInfo(isRead: true, isDelivered: true, "
              "readAt: 2024-03-01 10:00:00.000, deliveredAt: null)");
    const auto message = GetChatMessagesItem::fromJson(kMinimalMessage);
    const std::string text = message.toString();
    EXPECT_EQ(text.rfind("GetChatMessagesItem(id: 1, content: hi, createdAt: 2024-03-01 10:00:00.000, ", 0),
              0u)
        << text;
    EXPECT_NE(text.find(", media: null, "), std::string::npos);
    EXPECT_NE(text.find(", agentsReadDeliveredMap: {}, "), std::string::npos);
    // 44 is the length of the expected ending and must change with it.
    EXPECT_EQ(text.substr(text.size() - 44), "isForwarded: false, forwardedFromName: null)");
}

TEST_F(MessageModelsTest, PresenceItemsKeepTheirConnectionInfo) {
    const Json json = parse(
        R"({"user": "12", "client": "c-1", "conn_info": {"userId": 12, "type": "client", "username": "Ann",
            "meta": {"tags": [1, 2]}}, "chan_info": {"channel": "chat:3"}})");
    const auto item = GetPresenceInfoItem::fromJson(json);
    // Connection info holds any JSON, so nested objects and lists come back whole. Its JSON name
    // is conn_info, while the text form uses the field name connInfo.
    EXPECT_EQ(item.connInfo.at("meta"), JsonValue(parse(R"({"tags": [1, 2]})")));
    EXPECT_EQ(item.toJson(), json);
    EXPECT_EQ(
        item.toString(),
        "GetPresenceInfoItem(user: 12, client: c-1, connInfo: {userId: 12, type: client, username: Ann, "
        "meta: {tags: [1, 2]}}, chanInfo: {channel: chat:3})");

    Json reordered = parse(
        R"({"chan_info": {"channel": "chat:3"}, "conn_info": {"username": "Ann", "meta": {"tags": [1, 2]},
            "type": "client", "userId": 12}, "client": "c-1", "user": "12"})");
    EXPECT_EQ(GetPresenceInfoItem::fromJson(reordered), item);
    EXPECT_EQ(GetPresenceInfoItem::fromJson(reordered).hash(), item.hash());

    const Json nullValue = nullptr;
    // Both maps are required: a missing one, or null for conn_info, is refused instead of becoming
    // an empty map.
    for (const auto& bad : {withMember(json, "conn_info"), withMember(json, "chan_info"),
                            withMember(json, "conn_info", &nullValue), withMember(json, "user")}) {
        EXPECT_NE(readError([&] { GetPresenceInfoItem::fromJson(bad); }), "") << bad.dump();
    }
}

TEST_F(MessageModelsTest, StatusReadsWithItsDefaults) {
    // messageId is the only required member, and 41.0 is accepted as the integer 41.
    const auto status = ChatMessageStatus::fromJson(parse(R"({"messageId": 41.0})"));
    EXPECT_EQ(status.messageId, 41);
    EXPECT_FALSE(status.isRead);
    EXPECT_FALSE(status.isDelivered);
    EXPECT_FALSE(status.recipientAgentId);
    EXPECT_FALSE(status.recipientClientId);
    EXPECT_FALSE(status.readAt);
    EXPECT_FALSE(status.deliveredAt);
    EXPECT_NE(readError([] { ChatMessageStatus::fromJson(parse(R"({"isRead": true})")); }), "");
    const auto full = ChatMessageStatus::fromJson(parse(
        R"({"messageId": 7, "isRead": true, "isDelivered": true, "recipientAgentId": null, "recipientClientId": 3,
            "readAt": "2024-03-01T10:00:00", "deliveredAt": "2024-03-01T09:59:00"})"));
    EXPECT_EQ(ChatMessageStatus::fromJson(full.toJson()), full);
    EXPECT_EQ(full.toJson()["readAt"], "2024-03-01T10:00:00.000Z");
}

// Built by the chat engine only, so it offers no reading.
template <class M>
concept Readable = requires(const Json& json) {
    M::fromJson(json);
};
// Breaks the build, not just a test, as soon as the model gains a fromJson that takes a Json.
static_assert(!Readable<UserPresenceInfo>);
// Shows that the concept can be true at all; a mistyped one would let the check above pass for any
// model.
static_assert(Readable<GetPresenceInfoItem>);

TEST_F(MessageModelsTest, UserPresenceInfoIsWrittenInFieldOrder) {
    // Designated initialisers must follow the order of declaration, so moving a field in the model
    // stops this from compiling.
    const UserPresenceInfo info{
        .type = "agent", .username = "Bob", .channel = "chat:3", .id = 5, .isActive = true};
    EXPECT_EQ(info.toJson().dump(),
              R"({"type":"agent","username":"Bob","channel":"chat:3","id":5,"isActive":true})");
    EXPECT_NE(info, with(info, [](UserPresenceInfo& i) { i.isActive = false; }));
    EXPECT_EQ(with(info, [](UserPresenceInfo& i) { i.id = 6; }).channel, "chat:3");
    EXPECT_EQ(info.toString(),
              "UserPresenceInfo(type: agent, username: Bob, channel: chat:3, id: 5, isActive: true)");
}

}  // namespace
}  // namespace tandrell::core::models
