/*
 * Works out which push tokens the server should hold and posts them. The list helpers are pure
 * functions: they merge wanted entries into the server's list, compare two lists and look up a
 * single entry. Posting splits the list into chunks and sends them one after another, falling back
 * to entries without device ids when a chunk that carries them is refused.
 */
#include "accounts/push_token_sync.h"

#include "core/api/auth_repository.h"
#include "core/logging/logger_repository.h"
#include "platform/http/http_error.h"

#include <algorithm>
#include <set>

namespace tandrell::accounts {
namespace {

constexpr std::size_t kShownTokenTail = 8;
constexpr const char* kTag = "syncPushMessageTokens: ";

// An empty device id counts as none here, unlike in sharesSlot and anyDeviceId, which look only at
// whether the value is set.
bool hasDeviceId(const PushMessageToken& entry) {
    return entry.deviceId && !entry.deviceId->empty();
}

std::set<std::string> keysOf(const PushTokenList& entries) {
    std::set<std::string> keys;
    for (const auto& entry : entries) {
        keys.insert(comparisonKey(entry));
    }
    return keys;
}

}  // namespace

// A missing device id matches any other, so the relation does not carry over: an entry without one
// shares a slot with both "d1" and "d2" of its type, though those two do not share one.
bool sharesSlot(const PushMessageToken& a, const PushMessageToken& b) {
    return a.type == b.type && (!a.deviceId || !b.deviceId || *a.deviceId == *b.deviceId);
}

std::string comparisonKey(const PushMessageToken& entry) {
    return entry.type + "|" + entry.token + "|" + (entry.isPushKit ? "true" : "false") + "|" +
           entry.deviceId.value_or("null");
}

// The length test tells [x, x] from [x], whose key sets are equal. Lists of one length that differ
// just in what is repeated, such as [x, x, y] and [x, y, y], still count as the same.
bool sameTokenSet(const PushTokenList& a, const PushTokenList& b) {
    return a.size() == b.size() && keysOf(a) == keysOf(b);
}

PushTokenList mergePushTokens(PushTokenList server, const PushTokenList& desired) {
    for (const auto& wanted : desired) {
        // Entries added by earlier rounds are in the list too, so of two desired entries for one
        // slot the later wins. With d1:old and d2:x held, a desired d1:new gives d2:x, d1:new.
        std::erase_if(server, [&](const PushMessageToken& held) { return sharesSlot(held, wanted); });
        if (!wanted.token.empty()) {
            server.push_back(wanted);
        }
    }
    return server;
}

bool tokenPresentOnServer(const PushMessageToken& entry, const PushTokenList& server) {
    return std::any_of(server.begin(), server.end(), [&](const PushMessageToken& held) {
        if (held.type != entry.type || held.token != entry.token) {
            return false;
        }
        return hasDeviceId(entry) ? held.deviceId == entry.deviceId : !hasDeviceId(held);
    });
}

// 60 entries give chunks of 25, 25 and 10; an empty list gives no chunk at all.
std::vector<PushTokenList> chunksOf(const PushTokenList& entries) {
    std::vector<PushTokenList> chunks;
    for (std::size_t at = 0; at < entries.size(); at += kPushTokenChunkSize) {
        const auto end =
            entries.begin() + static_cast<std::ptrdiff_t>(std::min(at + kPushTokenChunkSize, entries.size()));
        chunks.emplace_back(entries.begin() + static_cast<std::ptrdiff_t>(at), end);
    }
    return chunks;
}

bool anyDeviceId(const PushTokenList& entries) {
    return std::any_of(entries.begin(), entries.end(),
                       [](const PushMessageToken& e) { return e.deviceId.has_value(); });
}

PushTokenList withoutDeviceIds(PushTokenList entries) {
    for (auto& entry : entries) {
        entry.deviceId.reset();
    }
    return entries;
}

std::string tokenTail(const std::string& token) {
    return token.size() <= kShownTokenTail ? token : token.substr(token.size() - kShownTokenTail);
}

namespace {

// Retried without device ids: a server that has not learnt them refuses the entries they travel in.
bool rejectsDeviceIds(const std::exception_ptr& failure, const PushTokenList& chunk, int& status) {
    try {
        std::rethrow_exception(failure);
    } catch (const platform::http::HttpError& error) {
        if (!error.response() || error.response()->statusCode < 400 || !anyDeviceId(chunk)) {
            return false;
        }
        status = error.response()->statusCode;
        return true;
    } catch (...) {
        return false;
    }
}

QCoro::Task<void> postChunk(core::AuthRepository& repository, core::LoggerRepository& logger,
                            PushTokenList chunk) {
    std::exception_ptr failure;
    try {
        QCoro::Task<PushTokenList> posting = repository.setPushMessageTokens(chunk);
        co_await posting;
    } catch (...) {
        // Kept for after the handler, since co_await is not allowed inside a catch block.
        failure = std::current_exception();
    }
    if (!failure) {
        co_return;
    }
    int status = 0;
    if (!rejectsDeviceIds(failure, chunk, status)) {
        std::rethrow_exception(failure);
    }
    logger.warning(std::string(kTag) + "backend rejected deviceId token metadata (status=" +
                   std::to_string(status) + "); retrying without deviceId for compatibility");
    QCoro::Task<PushTokenList> retrying = repository.setPushMessageTokens(withoutDeviceIds(std::move(chunk)));
    co_await retrying;
}

}  // namespace

QCoro::Task<void> postPushTokens(core::AuthRepository& repository, core::LoggerRepository& logger,
                                 PushTokenList desired) {
    // chunksOf would give nothing to loop over, so the empty list needs a post of its own to reach
    // the server.
    if (desired.empty()) {
        QCoro::Task<PushTokenList> posting = repository.setPushMessageTokens({});
        co_await posting;
        co_return;
    }
    const std::vector<PushTokenList> chunks = chunksOf(desired);
    // A failure leaves the loop: if the second of three chunks fails, the first has been posted
    // and the third is not sent.
    for (const PushTokenList& chunk : chunks) {
        QCoro::Task<void> posting = postChunk(repository, logger, chunk);
        co_await posting;
    }
}

}  // namespace tandrell::accounts
