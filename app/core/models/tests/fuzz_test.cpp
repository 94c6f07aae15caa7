// Mutated documents from real model JSON: every reader either decodes or fails with JsonReadException.

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "core/models/chat_message_status.h"
#include "core/models/get_call_status.h"
#include "core/models/get_chat_item.h"
#include "core/models/get_chat_messages_item.h"
#include "core/models/get_client_response.h"
#include "core/models/get_presence_info_item.h"
#include "core/models/login_response.h"
#include "core/models/push_message_token.h"
#include "core/models/tests/model_test_data.h"
#include "core/util/tests/scoped_time_zone.h"
#include "platform/json/bounded_json.h"

namespace tandrell::core::models {
namespace {

// Each round tries one mutated document and, if it still parses, one damaged text, so up to 8000
// documents go to each of the 16 readers.
constexpr int kDocuments = 4000;
// Fixed, so that a repeated run with the same standard library draws the same documents and a
// failure can be reproduced.
constexpr std::uint64_t kSeed = 20240301;

struct Reader {
    std::string name;
    // Reads the document and checks the decoded value against its own written form.
    std::function<void(const Json&)> decode;
    // Raised when decode returns without throwing; a failed EXPECT inside it does not throw, so
    // such a document still counts.
    int decoded = 0;
};

template <class M>
Reader reader(const std::string& name) {
    return {name, [](const Json& json) {
                const M value = M::fromJson(json);
                const M again = M::fromJson(value.toJson());
                // Compared with the first value and not with the document, because reading
                // normalises: 3.9 in an integer field is read as 3 and written as 3.
                EXPECT_EQ(again, value) << json.dump();
                EXPECT_EQ(again.hash(), value.hash());
                EXPECT_FALSE(value.toString().empty());
            }};
}

std::vector<Reader> allReaders() {
    return {reader<ProfilePicturePayload>("ProfilePicturePayload"),
            reader<GetChatItemUnreadMapItem>("GetChatItemUnreadMapItem"),
            reader<GetChatParticipantInfo>("GetChatParticipantInfo"),
            reader<GetChatItem>("GetChatItem"),
            reader<GetChatMessagesItem>("GetChatMessagesItem"),
            reader<GetChatMessagesItemMedia>("GetChatMessagesItemMedia"),
            reader<GetChatMessagesItemMention>("GetChatMessagesItemMention"),
            reader<GetChatMessagesItemReadDeliveryInfo>("GetChatMessagesItemReadDeliveryInfo"),
            reader<MessageReactionData>("MessageReactionData"),
            reader<MessageReactor>("MessageReactor"),
            reader<ChatMessageStatus>("ChatMessageStatus"),
            reader<GetPresenceInfoItem>("GetPresenceInfoItem"),
            reader<LoginResponse>("LoginResponse"),
            reader<PushMessageToken>("PushMessageToken"),
            reader<GetClientResponse>("GetClientResponse"),
            reader<GetCallStatus>("GetCallStatus")};
}

// Order matters: the message must stay first and the chat second, since their parts are taken by
// index below. Eight files and eight parts give 16 seeds; the parts let readers of nested types
// start from a document of their own shape.
std::vector<Json> seedCorpus() {
    std::vector<Json> seeds;
    for (const char* file : {"message_full.json", "chat_full.json", "client.json", "call_status.json",
                             "login.json", "push_token.json", "presence.json", "message_status.json"}) {
        seeds.push_back(testkit::loadJson(file));
    }
    // Copies, not references: the push_back calls below may move the vector's elements.
    const Json message = seeds[0];
    const Json chat = seeds[1];
    // The sample files must contain the names used here: on a const Json, indexing a missing
    // member is undefined behaviour and not an insertion.
    seeds.push_back(message["media"][0]);
    seeds.push_back(message["mentions"][0]);
    seeds.push_back(message["agentsReadDeliveredMap"]["5"]);
    seeds.push_back(message["reactionsMap"]["👍"]);
    seeds.push_back(message["reactionsMap"]["👍"]["reactors"][0]);
    seeds.push_back(chat["agentsUnreadMessageCountMap"]["5"]);
    seeds.push_back(chat["userParticipantsInfo"][0]);
    seeds.push_back(chat["agentsProfilePictureMap"]["5"]);
    return seeds;
}

// The first six entries are null, booleans and small numbers, and Mutator::apply draws its unknown
// members from exactly those, so new values belong after them.
const std::vector<Json>& replacementValues() {
    // Values around the edges of what readers accept: the bounds of int64 and numbers past them, a
    // 30 February, far years, and objects whose names are odd spellings of integers, such as -0
    // and +5.
    static const std::vector<Json> values = {
        nullptr,
        true,
        false,
        0,
        -1,
        7.0,
        3.9,
        -3.9,
        1e300,
        -1e300,
        Json::parse("9223372036854775807"),
        Json::parse("18446744073709551615"),
        Json::parse("-9223372036854775808"),
        9.3e18,
        "",
        "7",
        "text",
        "2024-03-01T10:00:00",
        "2024-03-01T10:00:00Z",
        "2024-03-01 10:00:00.123456789+05:30",
        "2024-02-30T10:00:00",
        "9999-12-31T23:59:59.999999Z",
        "-032767-01-01T00:00:00Z",
        "+032767-12-31T23:59:59",
        "0000-01-01",
        Json::array(),
        Json::object(),
        Json::parse(R"([1, "a", null])"),
        Json::parse(R"({"12": null, "x": [1]})"),
        Json::parse(R"({"-0": {"name": "n", "unreadCount": 1}, "+5": null})"),
    };
    return values;
}

class Mutator {
public:
    explicit Mutator(std::uint64_t seed) : random_(seed) {}

    Json mutate(Json document, const std::vector<Json>& corpus) {
        const int steps = pick(1, 3);
        for (int i = 0; i < steps; ++i) {
            // Collected anew in each step, because the change before it may have freed or moved
            // the nodes the old pointers named. The root is always among them, so the list is
            // never empty and the root itself can be replaced.
            std::vector<Json*> slots;
            collect(document, slots);
            Json& slot = *slots[static_cast<std::size_t>(pick(0, static_cast<int>(slots.size()) - 1))];
            apply(slot, corpus);
        }
        return document;
    }

    // Byte-level damage; the caller keeps only what still parses.
    std::string damage(std::string text) {
        const int steps = pick(1, 4);
        // An erase can take the whole text; without the second condition pick would then get the
        // range 0 to -1.
        for (int i = 0; i < steps && !text.empty(); ++i) {
            const auto at = static_cast<std::size_t>(pick(0, static_cast<int>(text.size()) - 1));
            switch (pick(0, 2)) {
                case 0:
                    text[at] = static_cast<char>(pick(32, 126));
                    break;
                case 1:
                    text.erase(at, static_cast<std::size_t>(pick(1, 8)));
                    break;
                default:
                    // Repeats a piece in place, cut at the end of the text: abc with at 1 and
                    // length 5 becomes abcbc.
                    text.insert(at, text.substr(at, static_cast<std::size_t>(pick(1, 16))));
            }
        }
        return text;
    }

    // Both ends are included and low must not exceed high, so callers that pass a size minus one
    // need a container with elements.
    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }

private:
    static void collect(Json& value, std::vector<Json*>& slots) {
        slots.push_back(&value);
        if (value.is_structured()) {
            for (auto& child : value) {
                collect(child, slots);
            }
        }
    }

    // Of six equal draws, two put in a replacement value, one removes a member, one adds and one
    // puts in a whole seed. The last draw, and a draw that does not suit the slot, such as
    // removing from a number, ends in the wrapping below.
    void apply(Json& slot, const std::vector<Json>& corpus) {
        const auto& values = replacementValues();
        switch (pick(0, 5)) {
            case 0:
            case 1:
                slot = values[static_cast<std::size_t>(pick(0, static_cast<int>(values.size()) - 1))];
                return;
            case 2:
                if (slot.is_object() && !slot.empty()) {
                    auto it = slot.begin();
                    std::advance(it, pick(0, static_cast<int>(slot.size()) - 1));
                    slot.erase(it.key());
                    return;
                }
                break;
            case 3:
                if (slot.is_object()) {
                    slot["unknown_" + std::to_string(pick(0, 9))] =
                        values[static_cast<std::size_t>(pick(0, 5))];
                    return;
                }
                if (slot.is_array() && !slot.empty()) {
                    slot.push_back(
                        slot[static_cast<std::size_t>(pick(0, static_cast<int>(slot.size()) - 1))]);
                    return;
                }
                break;
            case 4:
                slot = corpus[static_cast<std::size_t>(pick(0, static_cast<int>(corpus.size()) - 1))];
                return;
            default:
                break;
        }
        // Json::array is spelled out because plain braces around a single value may copy it
        // instead of wrapping it.
        slot = Json::array({slot});
    }

    std::mt19937_64 random_;
};

// Each document goes to all readers, also to those of other models, which must read it or fail
// with the read error. Another exception type is recorded and the loop goes on, so one document
// can report several readers.
void decodeWithEveryReader(const Json& document, std::vector<Reader>& readers) {
    for (auto& r : readers) {
        try {
            r.decode(document);
            ++r.decoded;
        } catch (const JsonReadException&) {
            // The expected way to refuse a document.
        } catch (const std::exception& e) {
            ADD_FAILURE() << r.name << " threw " << typeid(e).name() << ": " << e.what() << " on "
                          << document.dump();
        }
    }
}

TEST(ModelFuzzTest, MutatedDocumentsDecodeOrFailWithTheReadError) {
    core::testkit::ScopedTimeZone zone("UTC");
    const std::vector<Json> corpus = seedCorpus();
    std::vector<Reader> readers = allReaders();
    Mutator mutator(kSeed);
    int parsedDamaged = 0;
    for (int i = 0; i < kDocuments; ++i) {
        // Takes the seeds in turn: 4000 rounds over 16 seeds give each one 250 rounds.
        const Json& seed = corpus[static_cast<std::size_t>(i) % corpus.size()];
        decodeWithEveryReader(mutator.mutate(seed, corpus), readers);
        const Json damaged = Json::parse(mutator.damage(seed.dump()), nullptr, false);
        if (!damaged.is_discarded()) {
            ++parsedDamaged;
            decodeWithEveryReader(damaged, readers);
        }
    }
    for (const auto& r : readers) {
        // A reader that never succeeds would mean the mutations never reach its decoding paths.
        EXPECT_GT(r.decoded, 0) << r.name;
    }
    EXPECT_GT(parsedDamaged, 0);
}

TEST(ModelFuzzTest, DeeplyNestedAnyValueIsRefused) {
    const auto nested = [](int depth) {
        return std::string(depth, '[') + std::string(depth, ']');
    };
    Json message = testkit::loadJson("message_full.json");
    message["id"] = Json::parse(nested(100'000));  // parsed without recursion; copying it would recurse
    EXPECT_THROW(GetChatMessagesItem::fromJson(message), JsonReadException);
    Json presence = testkit::loadJson("presence.json");
    presence["conn_info"]["meta"] = Json::parse(nested(100'000));
    EXPECT_THROW(GetPresenceInfoItem::fromJson(presence), JsonReadException);

    // The same limit as for every outside text.
    constexpr int kLimit = platform::json::kMaxDepth;
    message["id"] = Json::parse(nested(kLimit));
    const auto item = GetChatMessagesItem::fromJson(message);
    EXPECT_EQ(item, GetChatMessagesItem::fromJson(item.toJson()));
    // Nested empty arrays print just as they are written in JSON, so the same text must appear
    // between the two labels.
    EXPECT_NE(item.toString().find("(id: " + nested(kLimit) + ", content: "), std::string::npos);
    message["id"] = Json::parse(nested(kLimit + 1));
    EXPECT_THROW(GetChatMessagesItem::fromJson(message), JsonReadException);
}

}  // namespace
}  // namespace tandrell::core::models
