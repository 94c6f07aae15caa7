// The push-token synchronisation of the session holder: a serialised upsert against the server's list.
#include "accounts/auth_cubit.h"

#include "accounts/push_token_sync.h"
#include "core/api/auth_repository.h"
#include "core/logging/logger_repository.h"

namespace tandrell::accounts {
namespace {

constexpr const char* kTag = "syncPushMessageTokens: ";

// Lists the types without the tokens, for the log: an empty list gives "[]", and entries of types
// a and b give "[a, b]".
std::string typesOf(const PushTokenList& entries) {
    std::string out = "[";
    for (std::size_t i = 0; i < entries.size(); ++i) {
        out += (i == 0 ? "" : ", ") + entries[i].type;
    }
    return out + "]";
}

}  // namespace

bool AuthCubit::tokenPresentOnServer(const PushMessageToken& entry, const PushTokenList& server) {
    return accounts::tokenPresentOnServer(entry, server);
}

QCoro::Task<PushTokenList> AuthCubit::getPushMessageTokens() {
    return repository_.getPushMessageTokens();
}

QCoro::Task<PushTokenList> AuthCubit::syncPushMessageTokens(PushTokenList desired) {
    auto alive = lifetime_.token();
    QCoro::Task<platform::async::SerialChain::Turn> waiting = pushTokenChain_.take();
    // The turn is kept in a named local so that it lives until this coroutine returns, after the
    // whole read, post and re-read. As a discarded temporary it would end with this statement.
    const auto turn = co_await waiting;
    if (alive.gone("syncPushMessageTokens turn")) {
        // The cubit went away while waiting for its turn: no request has been sent, and the empty
        // list says nothing about the server.
        co_return PushTokenList{};
    }
    QCoro::Task<PushTokenList> running = runPushTokenSync(std::move(desired));
    const PushTokenList result = co_await running;
    co_return result;
}

void AuthCubit::takePushTokens(const PushTokenList& server) {
    // An equal set is not published again, which spares the state's listeners a change that is
    // none.
    if (sameTokenSet(state().localPushMessageTokens, server)) {
        return;
    }
    AuthState next = state();
    next.localPushMessageTokens = server;
    publish(std::move(next));
}

QCoro::Task<PushTokenList> AuthCubit::runPushTokenSync(PushTokenList desired) {
    auto alive = lifetime_.token();
    // Local references let the steps after an await go on without reading members through `this`.
    // The re-read after the post relies on this, as no liveness check stands between them;
    // repository and logger must therefore outlive the coroutine.
    core::AuthRepository& repository = repository_;
    core::LoggerRepository& logger = logger_;
    QCoro::Task<PushTokenList> reading = repository.getPushMessageTokens();
    const PushTokenList server = co_await reading;
    if (alive.gone("getPushMessageTokens")) {
        co_return server;
    }
    const PushTokenList merged = mergePushTokens(server, desired);
    // If merging the wanted tokens into the server's list leaves the set as it was, there is
    // nothing to send. The local state still takes the list, since it may lag behind the server.
    if (sameTokenSet(server, merged)) {
        logger.debug(std::string(kTag) + "no change vs. server (" + std::to_string(merged.size()) +
                     " tokens), skipping POST");
        takePushTokens(merged);
        co_return merged;
    }
    QCoro::Task<void> posting = postPushTokens(repository, logger, desired);
    co_await posting;
    // The list is read again because the server's own answer, not the local merge, is what gets
    // published and returned.
    QCoro::Task<PushTokenList> rereading = repository.getPushMessageTokens();
    const PushTokenList after = co_await rereading;
    if (alive.gone("getPushMessageTokens after upsert")) {
        co_return after;
    }
    takePushTokens(after);
    // A wanted token that is still absent is reported as a warning and does not fail the sync. The
    // log carries just the token's tail.
    for (const auto& entry : desired) {
        if (!accounts::tokenPresentOnServer(entry, after)) {
            logger.warning(std::string(kTag) + entry.type +
                           " missing from server after upsert (token=\u2026" + tokenTail(entry.token) + ")");
        }
    }
    logger.info(std::string(kTag) + "upserted " + std::to_string(desired.size()) +
                " token(s); server now has " + std::to_string(after.size()) + "; types=" + typesOf(desired));
    co_return after;
}

}  // namespace tandrell::accounts
