#pragma once

#include "core/models/push_message_token.h"

#include <QCoro/QCoroTask>

#include <cstddef>
#include <string>
#include <vector>

namespace tandrell::core {
class AuthRepository;
class LoggerRepository;
}  // namespace tandrell::core

namespace tandrell::accounts {

using core::models::PushMessageToken;
using PushTokenList = std::vector<PushMessageToken>;

// The server takes a list of entries in posts of at most this many.
inline constexpr std::size_t kPushTokenChunkSize = 25;

// Two entries share a slot when their types are equal and their device ids are equal or one has none.
bool sharesSlot(const PushMessageToken& a, const PushMessageToken& b);
// type|token|isPushKit|deviceId, the device id "null" when absent.
std::string comparisonKey(const PushMessageToken& entry);
// Same length and the same set of comparison keys, whatever the order.
bool sameTokenSet(const PushTokenList& a, const PushTokenList& b);
// The server's list with each desired entry put in its slot, in order: every entry sharing the slot goes,
// then the desired entry is appended unless its token is empty (which only clears the slot).
PushTokenList mergePushTokens(PushTokenList server, const PushTokenList& desired);
// The server's list holds the entry: same type and token, and the same device id when the entry has a
// non-empty one, else none or an empty one.
bool tokenPresentOnServer(const PushMessageToken& entry, const PushTokenList& server);
// Consecutive chunks of at most kPushTokenChunkSize entries, in order.
std::vector<PushTokenList> chunksOf(const PushTokenList& entries);
bool anyDeviceId(const PushTokenList& entries);
// The entries with token, type and isPushKit only, for servers that refuse device ids.
PushTokenList withoutDeviceIds(PushTokenList entries);
// The last 8 characters of a token (all of a shorter one), the most a log line may show.
std::string tokenTail(const std::string& token);

// Posts the entries in chunks, each awaited before the next; an empty list is one post. A chunk refused with
// a response of status 400 or more while it carries device ids is sent once more without them; every other
// failure, and a failed retry, ends the posting with that failure. The repository and the logger must outlive
// the posting.
QCoro::Task<void> postPushTokens(core::AuthRepository& repository, core::LoggerRepository& logger,
                                 PushTokenList desired);

}  // namespace tandrell::accounts
