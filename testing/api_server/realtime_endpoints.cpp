// Real-time access endpoints: service host, connection and subscription tokens, presence.
#include "endpoint_families.h"

namespace tandrell::testing {

namespace {

std::string tokenFor(const ApiCall& call, const std::string& what) {
    return "rt-" + what + "-" + std::to_string(*call.clientId);
}

Json presenceOf(ApiStore& store, const std::string& channel) {
    Json presence = Json::object();
    const QString id = QString::fromStdString(channel).section(QLatin1Char(':'), -1);
    const Conversation* conversation = store.conversation(id.toInt());
    if (conversation == nullptr) {
        return presence;
    }
    for (int clientId : conversation->clientIds) {
        const Account* account = store.account(clientId);
        const std::string client = "conn-" + std::to_string(clientId);
        presence[client] = Json{{"user", std::to_string(clientId)},
                                {"client", client},
                                {"conn_info",
                                 {{"userId", clientId},
                                  {"type", "client"},
                                  {"username", account ? account->name.toStdString() : ""}}},
                                {"chan_info", {{"channel", channel}}}};
    }
    return presence;
}

std::vector<std::string> channelsOf(const ApiCall& call) {
    const Json& channels = call.member("channels");
    if (!channels.is_array()) {
        throw BadInput{QStringLiteral("channels must be a list")};
    }
    std::vector<std::string> out;
    for (const Json& channel : channels) {
        if (!channel.is_string()) {
            throw BadInput{QStringLiteral("channels must hold texts")};
        }
        out.push_back(channel.get<std::string>());
    }
    return out;
}

}  // namespace

void registerRealtimeEndpoints(ApiRouter& router, ApiStore& store) {
    auto* s = &store;
    router.add("GET", "/getChatServiceHost", [s](const ApiCall&) {
        return ApiReply::data(Json{{"webSocketUrl", s->realtimeUrl.toStdString()}});
    });
    router.add("GET", "/getChatConnectToken", [](const ApiCall& c) {
        return ApiReply::data(Json{{"token", tokenFor(c, "connect")}});
    });
    router.add("POST", "/getChatSubscriptionToken", [](const ApiCall& c) {
        return ApiReply::data(Json{{"token", tokenFor(c, "sub:" + c.text("channel").toStdString())}});
    });
    router.add("POST", "/getChatSubscriptionTokenMap", [](const ApiCall& c) {
        Json tokens = Json::object();
        for (const auto& channel : channelsOf(c)) {
            tokens[channel] = tokenFor(c, "sub:" + channel);
        }
        return ApiReply::data(Json{{"token", tokens}});
    });
    router.add("POST", "/getPresenceInfo", [s](const ApiCall& c) {
        return ApiReply::data(Json{{"presence", presenceOf(*s, c.text("channel").toStdString())}});
    });
    router.add("POST", "/getPresenceInfoMap", [s](const ApiCall& c) {
        Json out = Json::object();
        for (const auto& channel : channelsOf(c)) {
            const Json presence = presenceOf(*s, channel);
            for (const auto& [key, value] : presence.items()) {
                out[channel + "/" + key] = value;
            }
        }
        return ApiReply::data(out);
    });
}

}  // namespace tandrell::testing
