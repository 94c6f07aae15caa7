/*
 * Keeps accounts, tokens, conversations, messages and calls in maps and hands out pointers or
 * references into them, which callers edit in place. These stay valid as entries are added,
 * because a std::map does not move its elements. Accounts, conversations and messages draw ids
 * from one counter, so a first account, conversation and message get 1, 2 and 3. Times come from
 * now(), so advancing the clock affects new timestamps and token expiry alike.
 */
#include "api_store.h"

#include <QRandomGenerator>
#include <algorithm>

namespace tandrell::testkit {

namespace {
// Builds prefix, serial and a random hexadecimal number joined by dashes. The serial grows with
// each issued pair, so tokens differ even if the random parts were equal.
QString randomToken(const char* prefix, int serial) {
    return QStringLiteral("%1-%2-%3")
        .arg(QLatin1String(prefix))
        .arg(serial)
        .arg(QRandomGenerator::global()->generate64(), 0, 16);
}
}  // namespace

QString ApiStore::nowText() const {
    return now().toString(Qt::ISODateWithMs);
}

int ApiStore::addAccount(const QString& email, const QString& password, const QString& name) {
    const int id = nextId_++;
    Account account;
    account.id = id;
    account.email = email;
    account.password = password;
    account.name = name;
    account.createdAt = nowText();
    accounts_[id] = std::move(account);
    // Called once the account is stored, so the callback can look it up by its id.
    if (accountAdded) {
        accountAdded(id);
    }
    return id;
}

Account* ApiStore::account(int id) {
    auto it = accounts_.find(id);
    return it == accounts_.end() ? nullptr : &it->second;
}

Account* ApiStore::accountByEmail(const QString& email) {
    for (auto& [id, account] : accounts_) {
        // Letter case is ignored. Adding an account does not check for duplicates; if two share an
        // address, the lower id is found.
        if (account.email.compare(email, Qt::CaseInsensitive) == 0) {
            return &account;
        }
    }
    return nullptr;
}

// An account's name wins over an agent's name under the same id. With neither, id 7 and the prefix
// "Agent " give "Agent 7".
QString ApiStore::nameOf(int id, const char* fallbackPrefix) {
    if (const Account* found = account(id)) {
        return found->name;
    }
    const auto named = agentNames_.find(id);
    return named != agentNames_.end() ? named->second : QLatin1String(fallbackPrefix) + QString::number(id);
}

void ApiStore::removeAccount(int id) {
    accounts_.erase(id);
    // The tokens go with the account, so a session of a removed account is refused as invalid. Its
    // conversations and messages stay.
    std::erase_if(accessTokens_, [id](const auto& entry) { return entry.second.clientId == id; });
    std::erase_if(refreshTokens_, [id](const auto& entry) { return entry.second == id; });
}

TokenPair ApiStore::issueTokens(int clientId) {
    ++tokenSerial_;
    TokenPair pair{randomToken("access", tokenSerial_), randomToken("refresh", tokenSerial_)};
    // The lifetime is 15 * 60 = 900 seconds on the store's clock. Refresh tokens carry no expiry
    // and last until rotated or revoked.
    accessTokens_[pair.accessToken] = {clientId, now().addSecs(kAccessTokenLifetimeSeconds)};
    refreshTokens_[pair.refreshToken] = clientId;
    return pair;
}

ApiStore::TokenCheck ApiStore::checkAccessToken(const QByteArray& authorization, int* clientId) const {
    // "Bearer " is 7 characters long, so a header with nothing after it counts as missing, not
    // invalid.
    if (!authorization.startsWith("Bearer ") || authorization.size() <= 7) {
        return TokenCheck::Missing;
    }
    auto it = accessTokens_.find(QString::fromUtf8(authorization.mid(7)));
    if (it == accessTokens_.end()) {
        return TokenCheck::Invalid;
    }
    // The expiry moment itself already counts as expired, so advancing the clock by exactly 900
    // seconds after issue is enough.
    if (it->second.expiresAt <= now()) {
        return TokenCheck::Expired;
    }
    *clientId = it->second.clientId;
    return TokenCheck::Valid;
}

std::optional<TokenPair> ApiStore::rotate(const QString& refreshToken) {
    auto it = refreshTokens_.find(refreshToken);
    if (it == refreshTokens_.end()) {
        return std::nullopt;
    }
    // The id is copied out first because erasing the entry invalidates the iterator. Access tokens
    // issued earlier keep working until they expire.
    const int clientId = it->second;
    refreshTokens_.erase(it);
    return issueTokens(clientId);
}

void ApiStore::expireAccessTokens() {
    for (auto& [token, entry] : accessTokens_) {
        // Entries are moved into the past rather than erased, so checks report Expired instead of
        // Invalid, and a client can be told to refresh.
        entry.expiresAt = now().addSecs(-1);
    }
}

void ApiStore::revokeTokens(int clientId) {
    // Erased tokens are unknown from here on: access checks report Invalid and rotate() returns
    // nothing.
    std::erase_if(accessTokens_, [clientId](const auto& entry) { return entry.second.clientId == clientId; });
    std::erase_if(refreshTokens_, [clientId](const auto& entry) { return entry.second == clientId; });
}

int ApiStore::addConversation(const QString& name, std::vector<int> clientIds, std::vector<int> agentIds,
                              bool isGroup) {
    const int id = nextId_++;
    Conversation conversation;
    conversation.id = id;
    conversation.name = name;
    conversation.isGroup = isGroup;
    conversation.clientIds = std::move(clientIds);
    conversation.agentIds = std::move(agentIds);
    conversation.createdAt = nowText();
    conversations_[id] = std::move(conversation);
    return id;
}

Conversation* ApiStore::conversation(int id) {
    auto it = conversations_.find(id);
    return it == conversations_.end() ? nullptr : &it->second;
}

std::vector<Conversation*> ApiStore::conversationsOf(int clientId) {
    std::vector<Conversation*> out;
    // The map is walked by id, and ids only grow, so the result is in the order the conversations
    // were added.
    for (auto& [id, conversation] : conversations_) {
        const auto& ids = conversation.clientIds;
        if (std::find(ids.begin(), ids.end(), clientId) != ids.end()) {
            out.push_back(&conversation);
        }
    }
    return out;
}

Message& ApiStore::addMessage(int conversationId, Json json) {
    const int id = nextId_++;
    // Both ids overwrite whatever the caller put in the JSON, so the served message agrees with
    // the fields beside it.
    json["id"] = id;
    json["conversationId"] = conversationId;
    Message& message = messages_[id];
    message.id = id;
    message.conversationId = conversationId;
    message.json = std::move(json);
    // The index points into messages_, so a message must not be erased from the map while it is
    // listed here; setting its deleted flag hides it instead.
    messagesByConversation_[conversationId].push_back(&message);
    return message;
}

Message* ApiStore::message(int id) {
    auto it = messages_.find(id);
    return it == messages_.end() || it->second.deleted ? nullptr : &it->second;
}

std::vector<Message*> ApiStore::messagesOf(int conversationId) {
    std::vector<Message*> out;
    const auto found = messagesByConversation_.find(conversationId);
    if (found == messagesByConversation_.end()) {
        return out;
    }
    out.reserve(found->second.size());
    // Messages are appended as they arrive, so walking backwards yields the newest first.
    for (auto it = found->second.rbegin(); it != found->second.rend(); ++it) {
        if (!(*it)->deleted) {
            out.push_back(*it);
        }
    }
    return out;
}

Message* ApiStore::lastMessageOf(int conversationId) {
    const auto found = messagesByConversation_.find(conversationId);
    if (found == messagesByConversation_.end()) {
        return nullptr;
    }
    for (auto it = found->second.rbegin(); it != found->second.rend(); ++it) {
        if (!(*it)->deleted) {
            return *it;
        }
    }
    return nullptr;
}

CallRecord& ApiStore::addCall(const QString& callId, int clientId, int conversationId,
                              const QString& callerName) {
    // Reusing a call id overwrites the existing record's fields and JSON, but the reports it has
    // collected remain.
    CallRecord& call = calls_[callId];
    call.callId = callId;
    call.clientId = clientId;
    call.conversationId = conversationId;
    call.callerName = callerName;
    // An unknown client is accepted and gets an empty name. The name is copied into the JSON, so a
    // later rename does not show there.
    const Account* client = account(clientId);
    call.json = Json{{"callId", callId.toStdString()},
                     {"startedAt", nowText().toStdString()},
                     {"endedAt", nullptr},
                     {"acceptedAt", nullptr},
                     {"acceptedByDeviceId", nullptr},
                     {"clientId", clientId},
                     {"clientName", client ? client->name.toStdString() : std::string()},
                     {"caller", 1},
                     {"callerName", callerName.toStdString()},
                     {"callStatus", "Ringing"}};
    return call;
}

CallRecord* ApiStore::call(const QString& callId) {
    auto it = calls_.find(callId);
    return it == calls_.end() ? nullptr : &it->second;
}

}  // namespace tandrell::testkit
