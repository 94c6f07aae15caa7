// Real-time access endpoints: service host, connection and subscription tokens, presence. Tokens and presence
// come from the real-time double the API double runs.
#include "endpoint_families.h"
#include "realtime_link.h"

namespace tandrell::testkit {

namespace {

// Rejects the whole request with BadInput when the field is not a list or when one entry is not a
// text, so a caller never works on part of a list. Order and duplicates are kept, and an empty
// list passes and gives an empty answer.
std::vector<QString> channelsOf(const ApiCall& call) {
    const Json& channels = call.member("channels");
    if (!channels.is_array()) {
        throw BadInput{QStringLiteral("channels must be a list")};
    }
    std::vector<QString> out;
    for (const Json& channel : channels) {
        if (!channel.is_string()) {
            throw BadInput{QStringLiteral("channels must hold texts")};
        }
        out.push_back(QString::fromStdString(channel.get<std::string>()));
    }
    return out;
}

}  // namespace

void registerRealtimeEndpoints(ApiRouter& router, ApiStore& store, RealtimeLink& link) {
    // The handlers copy these two pointers, so the store and the link must live as long as a
    // handler may run.
    auto* s = &store;
    auto* l = &link;
    router.add("GET", "/getChatServiceHost", [s](const ApiCall&) {
        return ApiReply::data(Json{{"webSocketUrl", s->realtimeUrl.toStdString()}});
    });
    router.add("GET", "/getChatConnectToken", [l](const ApiCall& c) {
        return ApiReply::data(Json{{"token", l->issueConnectToken(*c.clientId).toStdString()}});
    });
    router.add("POST", "/getChatSubscriptionToken", [l](const ApiCall& c) {
        const auto token = l->issueSubscriptionToken(*c.clientId, c.text("channel"));
        if (!token) {
            return ApiReply::message(403, QStringLiteral("Not a conversation of this client"));
        }
        return ApiReply::data(Json{{"token", token->toStdString()}});
    });
    router.add("POST", "/getChatSubscriptionTokenMap", [l](const ApiCall& c) {
        Json tokens = Json::object();
        // A refused channel is left out instead of failing the request as the single endpoint
        // does: of chat:7 and chat:8, with only chat:7 allowed, the map holds one entry.
        for (const QString& channel : channelsOf(c)) {
            if (const auto token = l->issueSubscriptionToken(*c.clientId, channel)) {
                tokens[channel.toStdString()] = token->toStdString();
            }
        }
        return ApiReply::data(Json{{"token", tokens}});
    });
    router.add("POST", "/getPresenceInfo", [l](const ApiCall& c) {
        return ApiReply::data(Json{{"presence", l->presence(c.text("channel"))}});
    });
    router.add("POST", "/getPresenceInfoMap", [l](const ApiCall& c) {
        Json out = Json::object();
        for (const QString& channel : channelsOf(c)) {
            const Json presence = l->presence(channel);
            // The channel goes in front of the connection id, as in "chat:7/agent-conn-3", so one
            // connection present on two channels keeps two entries. A channel with nobody on it
            // adds nothing.
            for (const auto& [key, value] : presence.items()) {
                out[channel.toStdString() + "/" + key] = value;
            }
        }
        return ApiReply::data(out);
    });
}

}  // namespace tandrell::testkit
