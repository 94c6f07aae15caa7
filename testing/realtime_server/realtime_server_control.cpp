/*
 * Maps JSON requests onto calls of a RealtimeServer and the server's signals onto JSON events. A
 * line is parsed, dispatched on its "op" and answered with one object whose "ok" tells whether the
 * request was accepted. Events take a separate path: they go to the sink given at construction
 * whenever the server emits, not into an answer. The server is held by reference, so it has to
 * outlive the requests made here.
 */
#include "realtime_server_control.h"

namespace tandrell::testkit {

namespace {

using Json = RealtimeServerControl::Json;

// A missing member and one of another type both give a null QString instead of an exception, so
// "user":7 is read as no user.
QString text(const Json& request, const char* key) {
    const auto it = request.find(key);
    return it != request.end() && it->is_string() ? QString::fromStdString(it->get<std::string>())
                                                  : QString();
}

// Info members may be given as JSON (sent as its compact text) or as a string (sent as is).
QByteArray bytes(const Json& request, const char* key) {
    const auto it = request.find(key);
    // An explicit null counts as absent; otherwise it would be dumped as the four bytes null.
    if (it == request.end() || it->is_null()) {
        return {};
    }
    // The string "x" becomes the single byte x without quotes, while an object is dumped with its
    // members in the order they were written, because Json is an ordered_json.
    return QByteArray::fromStdString(it->is_string() ? it->get<std::string>() : it->dump());
}

constexpr std::uint64_t kMaxZeros = 64 * 1024 * 1024;

// Only a JSON integer is taken: 5 is read as 5, but 5.0, "5" and a missing member give the
// fallback.
int integer(const Json& request, const char* key, int fallback = 0) {
    const auto it = request.find(key);
    return it != request.end() && it->is_number_integer() ? it->get<int>() : fallback;
}

RealtimeClientInfo infoOf(const Json& request) {
    return RealtimeClientInfo{text(request, "user"), text(request, "client"), bytes(request, "connInfo"),
                              bytes(request, "chanInfo")};
}

}  // namespace

// The connections last as long as the server, which is their context object, and reach the sink
// through this, so this object has to exist whenever the server emits.
RealtimeServerControl::RealtimeServerControl(RealtimeServer& server, Sink events)
    : server_(server), events_(std::move(events)) {
    QObject::connect(&server_, &RealtimeServer::clientConnected, &server_, [this](const QString& client) {
        events_(Json{{"event", "connected"}, {"client", client.toStdString()}});
    });
    QObject::connect(&server_, &RealtimeServer::clientDisconnected, &server_, [this](const QString& client) {
        events_(Json{{"event", "disconnected"}, {"client", client.toStdString()}});
    });
    QObject::connect(&server_, &RealtimeServer::commandReceived, &server_, [this](const RecordedCommand& c) {
        events_(Json{{"event", "command"},
                     {"method", c.method.toStdString()},
                     {"channel", c.channel.toStdString()},
                     {"client", c.clientId.toStdString()}});
    });
    QObject::connect(&server_, &RealtimeServer::clientSubscribed, &server_,
                     [this](const QString& client, const QString& channel) {
                         events_(Json{{"event", "subscribed"},
                                      {"client", client.toStdString()},
                                      {"channel", channel.toStdString()}});
                     });
}

Json RealtimeServerControl::handleLine(const QByteArray& line) {
    // With exceptions turned off, malformed text parses to a discarded value. That is not an
    // object either, so the one check below refuses both "not json" and valid JSON such as [1,2].
    const Json request = Json::parse(line.constData(), line.constData() + line.size(), nullptr, false);
    if (!request.is_object()) {
        return Json{{"ok", false}, {"error", "not a JSON object"}};
    }
    return handle(request);
}

Json RealtimeServerControl::handle(const Json& request) {
    const std::string op = request.value("op", std::string());
    Json answer{{"ok", true}};
    // The id is copied as it came, whether number or string, so a caller can match answers by its
    // own scheme.
    if (request.contains("id")) {
        answer["id"] = request["id"];
    }
    // Used by the two token ops only; a request without "ttl" passes zero seconds.
    const std::chrono::seconds ttl(integer(request, "ttl"));
    if (op == "addConnectToken") {
        server_.addConnectToken(text(request, "token"), text(request, "user"), bytes(request, "info"), ttl);
    } else if (op == "addSubscriptionToken") {
        server_.addSubscriptionToken(text(request, "token"), text(request, "channel"), bytes(request, "info"),
                                     ttl);
    } else if (op == "expireTokens") {
        server_.expireTokens();
    } else if (op == "publish") {
        answer["reached"] = server_.publish(text(request, "channel"), bytes(request, "data"));
    } else if (op == "join") {
        answer["reached"] = server_.join(text(request, "channel"), infoOf(request));
    } else if (op == "leave") {
        answer["reached"] = server_.leave(text(request, "channel"), infoOf(request));
    } else if (op == "unsubscribe") {
        server_.unsubscribe(text(request, "channel"), integer(request, "code", 2000),
                            text(request, "reason"));
    } else if (op == "disconnect") {
        server_.disconnectAll(integer(request, "code", 3000), text(request, "reason"),
                              text(request, "client"));
    } else if (op == "close") {
        // Closes with the given code and no disconnect push before it, which is what the server's
        // tests expect of closeAll.
        server_.closeAll(integer(request, "code", 3000), text(request, "reason"), text(request, "client"));
    } else if (op == "sendZeros") {
        // A flood of empty frames: one binary message of that many zero bytes to every connection.
        const auto size = request.value("bytes", Json());
        // The type is tested first because get would throw on the null that stands for a missing
        // member. A count too large for int64 wraps to a negative number and is refused by the
        // sign test.
        if (!size.is_number_integer() || size.get<std::int64_t>() < 0 ||
            static_cast<std::uint64_t>(size.get<std::int64_t>()) > kMaxZeros) {
            answer = Json{{"ok", false}, {"error", "\"bytes\" must be a count of at most 64 MiB"}};
        } else {
            server_.sendRaw(QByteArray(static_cast<qsizetype>(size.get<std::uint64_t>()), '\0'));
        }
    } else if (op == "silent") {
        // The bare op turns silence on; "silent":false turns it off again.
        server_.setSilent(request.value("silent", true));
    } else if (op == "stats") {
        answer["connections"] = server_.connectionCount();
        answer["accepted"] = server_.acceptedConnections();
        for (const char* method : {"connect", "subscribe", "unsubscribe", "refresh", "sub_refresh", "pong"}) {
            // The first access creates the "commands" object, and a method that was not used is
            // still listed, with the count the server gives for it.
            answer["commands"][method] = server_.commandCount(QString::fromLatin1(method));
        }
    } else {
        answer = Json{{"ok", false}, {"error", "unknown op: " + op}};
        // The new answer replaced the one that already held the id, so it is copied again.
        if (request.contains("id")) {
            answer["id"] = request["id"];
        }
    }
    return answer;
}

}  // namespace tandrell::testkit
