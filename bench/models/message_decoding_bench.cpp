// Decoding pages of messages: a plain parse of the text (the limit) next to parse and model decoding.
// Prints microseconds per message in the "per_message" column.

#include <benchmark/benchmark.h>

#include <string>

#include "core/models/get_chat_messages_item.h"

namespace {

using tandrell::core::models::GetChatMessagesItem;
using tandrell::core::models::Json;

// Builds pages of invented chat messages and times how long it takes to turn them into JSON trees
// and typed models. attachment(), receipt() and message() nest into page(), which returns the text
// that all three benchmarks start from. That text is built before the timed loop, so its cost
// stays out of the figures. One benchmark repeats the parse, one repeats parse and decoding, and
// one decodes a tree parsed beforehand. perMessage() then turns the run's time into a cost per
// message, so pages of different sizes can be compared.
Json attachment(int id, const char* type, const char* mime) {
    const std::string name = "file_" + std::to_string(id);
    // Adding the id to 20480.0 makes the size a floating-point number: attachment 2000 is written
    // as 22480.0, not as an integer.
    return {{"name", name + ".bin"},
            {"size", 20480.0 + id},
            {"type", type},
            {"fileUrl", "https://files.example.test/" + name},
            {"downloadedFilePath", nullptr},
            {"isLoadingDownloadedFilePath", false},
            {"url", nullptr},
            {"localPath", nullptr},
            {"thumbnailUrl", "https://files.example.test/thumb_" + name},
            {"thumbnailUploadName", "thumb_" + name},
            {"thumbnailOriginalFileName", "thumb.png"},
            {"mimeType", mime},
            {"uploadName", name}};
}

// An unread receipt still counts as delivered and carries a null readAt. Both branches of the
// conditional are Json, since a string and a null have no common type otherwise.
Json receipt(bool read) {
    return {{"isRead", read},
            {"isDelivered", true},
            {"readAt", read ? Json("2024-03-01T10:02:00.000Z") : Json()},
            {"deliveredAt", "2024-03-01T10:00:02.000Z"}};
}

// A message as the server sends it: two attachments, a reply, a mention, receipts and two reactions.
Json message(int id) {
    // One agent and one client, each with the other kind's id null. The first reaction below takes
    // both entries and the second takes reactors[0], so the counts of 2 and 1 match the lists.
    Json reactors = Json::array({{{"agentId", 5},
                                  {"clientId", nullptr},
                                  {"name", "Bob Agent"},
                                  {"createdAt", "2024-03-01T10:03:00.000Z"}},
                                 {{"agentId", nullptr},
                                  {"clientId", 12},
                                  {"name", "Ann Client"},
                                  {"createdAt", "2024-03-01T10:04:00.000Z"}}});
    // Attachment ids come from the message id, so no two messages share a file name: message 1000
    // gets 2000 and 2001, message 1001 gets 2002 and 2003. createdAt has six fraction digits and
    // no zone, while the other times have three and a Z.
    return {{"id", id},
            {"content", "Message number " + std::to_string(id) + " with the logs attached, @Ann"},
            {"createdAt", "2024-03-01T10:00:00.123456"},
            {"deliveredAt", "2024-03-01T10:00:01.000Z"},
            {"readAt", nullptr},
            {"isRead", false},
            {"isDelivered", true},
            {"conversationId", 77},
            {"media", Json::array({attachment(id * 2, "document", "application/zip"),
                                   attachment(id * 2 + 1, "image", "image/png")})},
            {"senderClientId", 12},
            {"senderAgentId", nullptr},
            {"senderClientName", "Ann Client"},
            {"senderUserName", nullptr},
            {"messageType", "media"},
            {"replyToMessageId", id - 1},
            {"replyToSenderUserName", "Bob Agent"},
            {"replyToSenderClientName", nullptr},
            {"replyToMessageContent", "Could you send the logs?"},
            {"replyToMessageType", "text"},
            {"replyToSenderAgentId", 5},
            {"replyToSenderClientId", nullptr},
            {"processedAt", "2024-03-01T10:00:00.500Z"},
            {"caption", "logs"},
            {"mentions", Json::array({{{"start", 40},
                                       {"length", 4},
                                       {"agentIds", Json::array()},
                                       {"userType", "client"},
                                       {"clientIds", {12}}}})},
            {"isEdited", false},
            {"editedAt", nullptr},
            {"agentsReadDeliveredMap", {{"5", receipt(true)}, {"6", receipt(false)}}},
            {"clientsReadDeliveredMap", {{"12", receipt(true)}}},
            {"reactionsMap",
             {{"👍", {{"count", 2}, {"reactors", reactors}}},
              {"🎉", {{"count", 1}, {"reactors", Json::array({reactors[0]})}}}}},
            {"isForwarded", false},
            {"forwardedFromName", nullptr}};
}

// Ids start at 1000, so a page of 30 holds 1000 to 1029. The list sits under "data", the key the
// decoding loops read.
std::string page(int count) {
    Json items = Json::array();
    for (int i = 0; i < count; ++i) {
        items.push_back(message(1000 + i));
    }
    return Json{{"data", items}}.dump();
}

// The counter is multiplied by the iterations, divided by the time and then inverted, which leaves
// seconds per message. With 30 messages and 600 us per iteration it gives 20 us.
void perMessage(benchmark::State& state, int count) {
    state.counters["per_message"] =
        benchmark::Counter(static_cast<double>(count),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.SetLabel(std::to_string(count) + " messages");
}

void BM_ParseOnly(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const std::string text = page(count);
    for (auto _ : state) {
        // The tree is local to the iteration, so freeing it is part of the measured time.
        Json json = Json::parse(text);
        benchmark::DoNotOptimize(json);
    }
    perMessage(state, count);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_ParseAndDecode(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const std::string text = page(count);
    for (auto _ : state) {
        const Json json = Json::parse(text);
        std::vector<GetChatMessagesItem> messages;
        // Reserving keeps the vector from growing during the loop, which would add moves of models
        // to the decoding time.
        messages.reserve(json["data"].size());
        for (const auto& item : json["data"]) {
            messages.push_back(GetChatMessagesItem::fromJson(item));
        }
        benchmark::DoNotOptimize(messages);
    }
    perMessage(state, count);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_DecodeOnly(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    // Parsed once outside the loop. No byte rate is reported here, because the timed part reads no
    // text.
    const Json json = Json::parse(page(count));
    for (auto _ : state) {
        std::vector<GetChatMessagesItem> messages;
        messages.reserve(json["data"].size());
        for (const auto& item : json["data"]) {
            messages.push_back(GetChatMessagesItem::fromJson(item));
        }
        benchmark::DoNotOptimize(messages);
    }
    perMessage(state, count);
}

}  // namespace

// The same two sizes for all three, so per_message shows whether the cost per message changes
// between a short page and a very long one.
BENCHMARK(BM_ParseOnly)->Arg(30)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ParseAndDecode)->Arg(30)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DecodeOnly)->Arg(30)->Arg(10000)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
