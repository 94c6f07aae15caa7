/*
 * Keeps the signed-in session as one published state and carries it through sign-in, profile
 * refresh, silent sign-in and sign-out. A change copies the current state, edits the copy and
 * publishes it; onPublished then compares the token pair with the last one queued and hands a new
 * pair to a single drain coroutine that writes it to the secure store. At creation a restore reads
 * the pair back, and until it finishes publishing queues no token writes. Public operations wrap a
 * private coroutine in running_.track, while internal steps call the private coroutines directly.
 * Since the holder can be destroyed during a suspension, coroutines take a lifetime token first
 * and ask it before they touch members again.
 */
#include "accounts/auth_cubit.h"

#include "core/api/api_exceptions.h"
#include "core/api/auth_repository.h"
#include "core/api/connectivity_service.h"
#include "core/api/dio_client.h"
#include "core/device/secure_kv_storage.h"
#include "core/logging/logger_repository.h"
#include "platform/async/spawn.h"
#include "platform/async/time_limit.h"
#include "platform/state/hydrated_storage_registry.h"
#include "platform/system/secure_store.h"
#include "platform/ui/router.h"
#include "shell/routes/route_paths.h"

#include <deque>
#include <utility>
#include <vector>

namespace tandrell::accounts {

namespace {

using core::models::GetClientResponse;
using core::models::LoginResponse;
using platform::http::describeFailure;
using TokenPair = std::pair<std::optional<std::string>, std::optional<std::string>>;

// An absent token and an empty one are different values here: absent leads to removal of the key,
// empty is written as an empty value.
TokenPair pairOf(const AuthState& state) {
    return {state.accessToken, state.refreshToken};
}

// An empty string counts as missing, so the restore rule treats a token of "" like no token.
bool present(const std::optional<std::string>& token) {
    return token && !token->empty();
}

std::string text(bool value) {
    return value ? "true" : "false";
}

std::string failureText(const std::exception_ptr& failure) {
    return describeFailure(failure).toStdString();
}

// A member of another type, such as null or a number, gives nullopt instead of a conversion error.
std::optional<std::string> tokenMember(const Json& json, const char* key) {
    const auto found = json.find(key);
    if (found == json.end() || !found->is_string()) {
        return std::nullopt;
    }
    return found->get<std::string>();
}

}  // namespace

// Writes token pairs to the secure store one after another, in the order they were queued.
struct AuthCubit::TokenWriter {
    // Borrowed, like the logger. The drain coroutine shares ownership of this struct but not of
    // these two, so it must ask its lifetime token before using either after a suspension.
    platform::system::SecureStore* store = nullptr;
    core::LoggerRepository* logger = nullptr;
    std::deque<TokenPair> queue;
    // True while a drain runs, which keeps a second one from starting and writing pairs out of
    // order.
    bool draining = false;
    // The newest pair handed to the queue, not the newest one written. Queuing A, B and A again
    // makes three entries, since each differs from the one before it, and the store ends with A.
    TokenPair lastQueued;
};

namespace {

// The key and token are taken by value so that they live in the coroutine frame across the
// suspension; the store is a reference that the caller must keep alive. No token means the key is
// removed, so the next restore finds nothing under it.
QCoro::Task<void> writeToken(platform::system::SecureStore& store, QString key,
                             std::optional<std::string> token) {
    if (token) {
        QCoro::Task<void> write = store.write(key, QString::fromStdString(*token));
        co_await write;
    } else {
        QCoro::Task<void> remove = store.remove(key);
        co_await remove;
    }
}

}  // namespace

// The one run of restoreSessionTokens and those who wait for it.
struct AuthCubit::Restore {
    platform::async::Completion<void> finished;
    bool done = false;
};

namespace {

// The writer type is deduced because AuthCubit::TokenWriter is private and a free function cannot
// name it. Holding the shared pointer by value keeps the queue alive even when the holder goes
// during a write.
template <class Writer>
QCoro::Task<void> drainTokenWrites(std::shared_ptr<Writer> writer, platform::async::LifetimeToken alive) {
    writer->draining = true;
    while (!writer->queue.empty()) {
        // Copied and popped before the first suspension, so pairs queued during the writes line up
        // behind it and this same loop takes them.
        TokenPair pair = writer->queue.front();
        writer->queue.pop_front();
        // If the access token cannot be written, the refresh token of that pair is skipped too,
        // and the loop goes on with the next pair.
        try {
            QCoro::Task<void> access =
                writeToken(*writer->store, QString::fromLatin1(secure_keys::kAccessToken), pair.first);
            co_await access;
            if (alive.gone("[AuthCubit] token write")) {
                co_return;
            }
            QCoro::Task<void> refresh =
                writeToken(*writer->store, QString::fromLatin1(secure_keys::kRefreshToken), pair.second);
            co_await refresh;
        } catch (const std::exception& error) {
            // A write can fail after the holder is gone, so the logger is not touched before this
            // check.
            if (alive.gone("[AuthCubit] token write")) {
                co_return;
            }
            writer->logger->warning(std::string("[AuthCubit] could not store the session tokens: ") +
                                    error.what());
        }
        // The store and the logger belong to the holder's world; they may be gone with it.
        if (alive.gone("[AuthCubit] token write")) {
            co_return;
        }
    }
    // No suspension lies between finding the queue empty and clearing the flag, so a pair cannot
    // be queued in between and left without a drain.
    writer->draining = false;
}

}  // namespace

std::shared_ptr<platform::state::HydratedStorage> AuthCubit::storageOf(const Options& options) {
    return options.storage ? options.storage : platform::state::HydratedStorageRegistry::require();
}

// The base is initialised before the members, so it reads the options argument before that is
// moved into options_; from then on options_ must be used. The secure store and connectivity
// initialisers rely on options_ being declared ahead of them.
AuthCubit::AuthCubit(core::LoggerRepository& logger, core::AuthRepository& repository,
                     core::ErrorNotifier& notifier, Options options)
    : PersistedStateHolder(QString::fromLatin1(kAuthStorageKey), AuthState{}, storageOf(options)),
      logger_(logger),
      repository_(repository),
      notifier_(notifier),
      options_(std::move(options)),
      secureStore_(options_.secureStore ? *options_.secureStore : core::SecureKvStorage::instance()),
      connectivity_(options_.connectivity ? options_.connectivity : core::DioClient::connectivityService()),
      tokenWriter_(std::make_shared<TokenWriter>()),
      restore_(std::make_shared<Restore>()) {
    tokenWriter_->store = &secureStore_;
    tokenWriter_->logger = &logger_;
    // Nothing is written until the stored pair is known.
    tokenWriter_->lastQueued = pairOf(state());
    // Must stay last: a QCoro task starts running when it is called, so the restore already uses
    // the token writer and the restore record before the constructor returns.
    platform::async::spawn(runRestore(storageOf(options_)), "[AuthCubit] restore");
}

// After this body the members go in reverse order of declaration, so lifetime_, declared last,
// ends before the state that the coroutines refer to.
AuthCubit::~AuthCubit() {
    // Those who wait for the restore hear of the end now, not never.
    restore_->finished.fail(closedError());
}

// Static, so a coroutine that finds its holder gone can still build the error without touching a
// member.
std::exception_ptr AuthCubit::closedError() {
    return std::make_exception_ptr(platform::async::OwnerGone("the session holder was destroyed"));
}

QString AuthCubit::translate(const QString& key) const {
    return options_.translate ? options_.translate(key) : key;
}

// Each token change goes through here, whether it comes from sign-in, rotation or sign-out, so
// those paths need no store code of their own. Before the restore is done the stored keys are
// still being read, and a write would race with that.
void AuthCubit::onPublished(const AuthState& state) {
    PersistedStateHolder::onPublished(state);
    if (restore_->done) {
        queueTokenPairIfChanged(state);
    }
}

// Most state changes leave the tokens alone: a profile refresh that goes from {A, R} to {A, R}
// with a new name queues nothing. A change to {B, R} queues the whole pair.
void AuthCubit::queueTokenPairIfChanged(const AuthState& state) {
    TokenPair pair = pairOf(state);
    if (pair == tokenWriter_->lastQueued) {
        return;
    }
    // Recorded before the pair is moved away and before the drain starts, since the drain runs at
    // once up to its first suspension.
    tokenWriter_->lastQueued = pair;
    tokenWriter_->queue.push_back(std::move(pair));
    if (!tokenWriter_->draining) {
        platform::async::spawn(drainTokenWrites(tokenWriter_, lifetime_.token()), "[AuthCubit] token write");
    }
}

// Both parts are needed: while the last pair is being written it has already left the queue, and
// only the flag still shows it.
bool AuthCubit::tokenWritesPending() const {
    return tokenWriter_->draining || !tokenWriter_->queue.empty();
}

QCoro::Task<void> AuthCubit::restoreSessionTokens() {
    return restore_->finished.wait();
}

bool AuthCubit::sessionTokensRestored() const {
    return restore_->done;
}

// Reads the pair from the secure store, falls back to tokens found in the persisted JSON,
// publishes the result under the restore rule and then releases those who wait.
QCoro::Task<void> AuthCubit::runRestore(std::shared_ptr<platform::state::HydratedStorage> storage) {
    auto alive = lifetime_.token();
    // A share of its own keeps the completion valid while it wakes its waiters, even if one of
    // them destroys the holder.
    std::shared_ptr<Restore> restore = restore_;
    const std::optional<Json> stored = storage->read(storageKey());
    // The presence of either key is enough, whatever its value: {"isLoggedIn": true,
    // "accessToken": null} counts, an object with neither key does not.
    const bool legacy = stored && stored->is_object() &&
                        (stored->contains("accessToken") || stored->contains("refreshToken"));
    TokenPair fromStore;
    // Tells an empty store from one that could not be read. Both leave fromStore empty, but only
    // the first allows the fallback to the JSON tokens.
    bool storeRead = false;
    try {
        QCoro::Task<std::optional<QString>> readAccess =
            secureStore_.read(QString::fromLatin1(secure_keys::kAccessToken));
        const std::optional<QString> access = co_await readAccess;
        if (alive.gone("[AuthCubit] restore")) {
            co_return;
        }
        QCoro::Task<std::optional<QString>> readRefresh =
            secureStore_.read(QString::fromLatin1(secure_keys::kRefreshToken));
        const std::optional<QString> refresh = co_await readRefresh;
        // Filled in after both reads have succeeded, so a failure of the second read leaves the
        // pair wholly empty rather than half set.
        if (access) {
            fromStore.first = access->toStdString();
        }
        if (refresh) {
            fromStore.second = refresh->toStdString();
        }
        storeRead = true;
    } catch (const std::exception& error) {
        if (alive.gone("[AuthCubit] restore")) {
            co_return;
        }
        logger_.warning(std::string("[AuthCubit] could not read the session tokens: ") + error.what());
    }
    if (alive.gone("[AuthCubit] restore")) {
        co_return;
    }
    TokenPair tokens = fromStore;
    if (legacy) {
        QCoro::Task<void> rewrite = storage->write(storageKey(), AuthStateCodec::toJson(state()));
        // The failure is kept as text until the holder is known to be alive, because logging it
        // needs a member.
        std::optional<std::string> rewriteFailure;
        try {
            co_await rewrite;
        } catch (const std::exception& error) {
            rewriteFailure = error.what();
        }
        if (alive.gone("[AuthCubit] restore")) {
            co_return;
        }
        if (rewriteFailure) {
            logger_.warning("[AuthCubit] could not rewrite the stored session: " + *rewriteFailure);
        }
        // The secure store wins when it holds either token. With {none, none} there and A and R in
        // the JSON, tokens becomes {A, R}; `stored` was read before the rewrite, so it still has
        // them.
        if (storeRead && !fromStore.first && !fromStore.second) {
            tokens = {tokenMember(*stored, "accessToken"), tokenMember(*stored, "refreshToken")};
        }
    }
    // What the secure store holds now; only a difference from it is written.
    tokenWriter_->lastQueued = fromStore;
    // Copied after the last suspension, so changes published to other fields during the reads are
    // kept.
    AuthState restored = state();
    restored.accessToken = tokens.first;
    restored.refreshToken = tokens.second;
    // Has to precede the publish below, or onPublished would ignore the restored pair.
    restore->done = true;
    applyRestoreRule(std::move(restored));
    // Does nothing when the publish has already queued the pair. Tokens taken from the JSON differ
    // from the {none, none} in lastQueued and so reach the secure store.
    queueTokenPairIfChanged(state());
    // Comes last, so whoever waited finds the restored state published.
    restore->finished.succeed();
}

// Keeps the rule that a restored session is signed in only with a non-empty access token. Signed
// in with {none, R} becomes signed out with {none, none}: a refresh token alone does not save the
// session, and the difference from the store queues the removal of both keys. The client's name
// and e-mail stay, unlike in dropSession.
void AuthCubit::applyRestoreRule(AuthState restored) {
    const bool hasAccess = present(restored.accessToken);
    const bool hasRefresh = present(restored.refreshToken);
    if (restored.isLoggedIn && !hasAccess) {
        logger_.warning(
            "[AuthCubit] fromJson — coercing to logged-out (isLoggedIn=true but accessToken empty); "
            "hadRefreshToken=" +
            text(hasRefresh));
        restored.isLoggedIn = false;
        restored.accessToken.reset();
        restored.refreshToken.reset();
    } else {
        logger_.info("[AuthCubit] fromJson — restored isLoggedIn=" + text(restored.isLoggedIn) +
                     " hasAccess=" + text(hasAccess) + " hasRefresh=" + text(hasRefresh));
    }
    publish(std::move(restored));
}

// The flag and both tokens change in one publish, so a listener does not see a signed-in state
// without its new tokens. Name and e-mail keep their previous values until the profile arrives.
void AuthCubit::publishSignedIn(const LoginResponse& response) {
    AuthState next = state();
    next.isLoggedIn = true;
    next.accessToken = response.accessToken;
    next.refreshToken = response.refreshToken;
    next.isEmailVerified = response.isEmailVerified;
    next.clientId = response.id;
    publish(std::move(next));
}

// Clearing both tokens makes onPublished queue the removal of their keys. Fields not reset here,
// such as localPushMessageTokens, carry over.
void AuthCubit::dropSession() {
    AuthState next = state();
    next.isLoggedIn = false;
    next.accessToken.reset();
    next.refreshToken.reset();
    next.clientId.reset();
    next.clientName.reset();
    next.clientEmail.reset();
    publish(std::move(next));
}

// The work starts with the call to signIn; tracking it lets the caller fail at once when the
// holder goes, instead of waiting for the server.
QCoro::Task<std::optional<LoginResponse>> AuthCubit::login(std::string email, std::string password) {
    QCoro::Task<std::optional<LoginResponse>> running = signIn(std::move(email), std::move(password));
    return running_.track(std::move(running), "[AuthCubit] login");
}

QCoro::Task<std::optional<LoginResponse>> AuthCubit::signIn(std::string email, std::string password) {
    auto alive = lifetime_.token();
    // The credentials are copied into the callable, which lives in this frame together with the
    // callbacks until the guarded call has ended.
    std::function<QCoro::Task<LoginResponse>()> call = [this, email, password]() {
        return repository_.login(email, password);
    };
    ErrorCallback onError = [this](std::exception_ptr failure) {
        logger_.debug("Login failed: " + failureText(failure));
    };
    std::optional<QString> fallback = translate(QStringLiteral("authIncorrectCredentials"));
    QCoro::Task<LoginResponse> guarded = guardApiCall<LoginResponse>(call, fallback, onError);
    const LoginResponse response = co_await guarded;
    if (alive.gone("[AuthCubit] login")) {
        std::rethrow_exception(closedError());
    }
    logger_.debug(response.toString());

    // Must come before the profile call: refreshProfile returns at once while signed out, and the
    // session hooks take the access token from this state.
    publishSignedIn(response);
    QCoro::Task<void> sync = syncNativeCallSession();
    co_await sync;
    if (alive.gone("[AuthCubit] login")) {
        std::rethrow_exception(closedError());
    }

    // The sign-in counts only with its profile: a failure here leaves no session behind.
    std::exception_ptr failure;
    try {
        // Calls the private coroutine because login is tracked already. Failures that
        // refreshProfile handles itself come back as no profile, so the catch below sees just the
        // others.
        QCoro::Task<std::optional<GetClientResponse>> profile = refreshProfile(false);
        co_await profile;
    } catch (...) {
        failure = std::current_exception();
    }
    if (alive.gone("[AuthCubit] login")) {
        std::rethrow_exception(closedError());
    }
    if (failure) {
        logger_.warning("[AuthCubit] profile after sign-in failed; signing out: " + failureText(failure));
        // The session is gone before the notice and the rethrow, so code reacting to either finds
        // a signed-out state.
        dropSession();
        notifyError(failure);
        std::rethrow_exception(failure);
    }
    co_return response;
}

QCoro::Task<std::optional<GetClientResponse>> AuthCubit::getClient(bool isStartupValidation) {
    QCoro::Task<std::optional<GetClientResponse>> running = refreshProfile(isStartupValidation);
    return running_.track(std::move(running), "[AuthCubit] getClient");
}

// Three kinds of failure are absorbed and give no profile; any other leaves the co_await directly
// and goes to the caller. Without a session no request is made.
QCoro::Task<std::optional<GetClientResponse>> AuthCubit::refreshProfile(bool isStartupValidation) {
    if (!state().isLoggedIn) {
        co_return std::nullopt;
    }
    auto alive = lifetime_.token();
    std::optional<GetClientResponse> response;
    std::exception_ptr kept;
    try {
        QCoro::Task<GetClientResponse> fetch = repository_.getClient();
        response = co_await fetch;
    } catch (const core::RefreshTokenExpiredException&) {
        kept = std::current_exception();
    } catch (const core::NetworkRefreshException&) {
        kept = std::current_exception();
    } catch (const core::UnauthorizedException&) {
        kept = std::current_exception();
    }
    if (alive.gone("[AuthCubit] getClient")) {
        std::rethrow_exception(closedError());
    }
    if (kept) {
        if (logKeptProfileFailure(kept)) {
            // Navigation is off during startup validation: with isStartupValidation true the first
            // flag is false and the route stack is left alone. The remembered sign-in is kept in
            // both cases.
            QCoro::Task<void> signOut = signOutNow({!isStartupValidation, false, false});
            co_await signOut;
        }
        co_return std::nullopt;
    }
    // Copied after the request, not before it: tokens may be rotated while the profile loads, and
    // an earlier copy would publish the old pair again.
    AuthState next = state();
    next.clientName = response->name;
    next.clientEmail = response->email;
    next.profilePicture = response->profilePicture;
    next.createdAt = response->createdAt;
    next.isEmailVerified = response->isEmailVerified;
    next.isDeveloper = response->isDeveloper;
    publish(std::move(next));
    co_return response;
}

// Logs a failure of the profile call that keeps the session; true when it calls for signing out.
bool AuthCubit::logKeptProfileFailure(const std::exception_ptr& failure) {
    // Rethrowing recovers the concrete type from the pointer. The caller passes just the three
    // types caught here; another one would escape to it.
    try {
        std::rethrow_exception(failure);
    } catch (const core::RefreshTokenExpiredException& error) {
        logger_.debug("Refresh token expired in getClient: " + error.message().toStdString());
        return true;
    } catch (const core::NetworkRefreshException& error) {
        logger_.debug("Network error during token refresh in getClient: " + error.message().toStdString());
    } catch (const core::UnauthorizedException& error) {
        logger_.debug("UnauthorizedException in getClient (not logging out): " +
                      error.message().toStdString());
    }
    return false;
}

QCoro::Task<bool> AuthCubit::tryAutoLoginFromSavedCredentials() {
    QCoro::Task<bool> running = signInSilently();
    return running_.track(std::move(running), "[AuthCubit] silent sign-in");
}

// Gives false for each ordinary reason not to go on (nothing usable remembered, offline, refused,
// timed out), so the caller needs no error handling for them. It throws when the holder is gone.
QCoro::Task<bool> AuthCubit::signInSilently() {
    if (state().isLoggedIn) {
        co_return true;
    }
    auto alive = lifetime_.token();
    RememberedSignIn kept;
    std::optional<std::string> readFailure;
    try {
        QCoro::Task<RememberedSignIn> loading = loadRememberedSignIn(secureStore_);
        kept = co_await loading;
    } catch (const std::exception& error) {
        readFailure = error.what();
    }
    if (alive.gone("[AuthCubit] silent sign-in")) {
        std::rethrow_exception(closedError());
    }
    if (readFailure) {
        logger_.warning("tryAutoLoginFromSavedCredentials: could not read SecureStorage: " + *readFailure);
        co_return false;
    }
    if (!kept.usable()) {
        co_return false;
    }
    bool online = true;
    try {
        QCoro::Task<bool> check = connectivity_->hasLocalNetwork();
        online = co_await check;
    } catch (...) {
        // A check that fails says nothing about the network, so the attempt is made anyway and the
        // time limit bounds it.
        online = true;
    }
    if (alive.gone("[AuthCubit] silent sign-in")) {
        std::rethrow_exception(closedError());
    }
    if (!online) {
        logger_.info("tryAutoLoginFromSavedCredentials: skipping (offline), falling back to /login");
        co_return false;
    }
    std::optional<LoginResponse> response;
    std::exception_ptr failure;
    try {
        // Goes to the repository without guardApiCall, which login uses, because a failure here is
        // logged and not shown.
        QCoro::Task<LoginResponse> attempt =
            repository_.login(signInEmail(kept.email).toStdString(), kept.password.toStdString());
        // With the default of 5000 ms, an answer after 6000 ms signs nobody in: the wait has
        // already ended with TimeLimitExceeded and the response is read from the limited task
        // alone.
        QCoro::Task<LoginResponse> limited = platform::async::withTimeLimit(
            std::move(attempt), options_.silentSignInLimit, "tryAutoLoginFromSavedCredentials");
        response = co_await limited;
    } catch (...) {
        failure = std::current_exception();
    }
    // The holder may be gone while the attempt waited; nothing of it is touched then.
    if (alive.gone("[AuthCubit] silent sign-in")) {
        std::rethrow_exception(closedError());
    }
    if (failure) {
        logSilentSignInFailure(failure);
        co_return false;
    }
    publishSignedIn(*response);
    QCoro::Task<void> sync = syncNativeCallSession();
    co_await sync;
    if (alive.gone("[AuthCubit] silent sign-in")) {
        std::rethrow_exception(closedError());
    }
    logger_.info("tryAutoLoginFromSavedCredentials: silent re-auth succeeded");
    // The profile follows, as after every sign-in; the start does not wait for it.
    platform::async::spawn(refreshProfileAfterSilentSignIn(), "[AuthCubit] profile after silent sign-in");
    // An unverified e-mail gives false although the session has been published as signed in, so
    // false does not mean signed out.
    co_return response->isEmailVerified;
}

// Unlike in login, a profile failure here is logged and the session stays. An expired refresh
// token still signs out and navigates, since getClient is called with its default argument.
QCoro::Task<void> AuthCubit::refreshProfileAfterSilentSignIn() {
    auto alive = lifetime_.token();
    std::optional<std::string> failure;
    try {
        QCoro::Task<std::optional<GetClientResponse>> profile = getClient();
        // Listed ahead of the general handler because there is no holder left to log with.
        co_await profile;
    } catch (const platform::async::OwnerGone&) {
        co_return;
    } catch (...) {
        failure = failureText(std::current_exception());
    }
    if (failure && !alive.gone("[AuthCubit] silent sign-in profile")) {
        logger_.warning("tryAutoLoginFromSavedCredentials: profile after silent re-auth failed: " + *failure);
    }
}

void AuthCubit::logSilentSignInFailure(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const platform::async::TimeLimitExceeded& error) {
        logger_.warning(std::string("tryAutoLoginFromSavedCredentials: silent re-auth timed out (network "
                                    "stalled): ") +
                        error.what());
    } catch (...) {
        logger_.warning("tryAutoLoginFromSavedCredentials: silent re-auth failed: " + failureText(failure));
    }
}

// Replaces both tokens together; nullopt clears one. The signed-in flag is not changed, so
// clearing tokens here is not a sign-out.
void AuthCubit::updateTokens(std::optional<std::string> accessToken,
                             std::optional<std::string> refreshToken) {
    AuthState next = state();
    next.accessToken = std::move(accessToken);
    next.refreshToken = std::move(refreshToken);
    publish(std::move(next));
}

QCoro::Task<void> AuthCubit::logout(bool navigate) {
    QCoro::Task<void> running = signOutNow({navigate, false, false});
    return running_.track(std::move(running), "[AuthCubit] logout");
}

QCoro::Task<void> AuthCubit::logoutByUser(bool navigate) {
    QCoro::Task<void> running = signOutNow({navigate, true, false});
    return running_.track(std::move(running), "[AuthCubit] logout");
}

// The order matters: push tokens are removed while the state still has them and the access token,
// and the session is dropped near the end. Failed steps are logged and do not stop the sign-out.
// When the holder goes midway it simply returns, as tracked callers get their error from running_.
QCoro::Task<void> AuthCubit::signOutNow(SignOut how) {
    auto alive = lifetime_.token();
    // Read up front, because the state may change during the suspensions before forgetSignIn needs
    // it.
    const std::optional<std::string> email = state().clientEmail;
    if (!how.accountDeleted) {
        QCoro::Task<void> removal = removePushTokensOnServer();
        co_await removal;
        if (alive.gone("[AuthCubit] logout")) {
            co_return;
        }
    }
    QCoro::Task<void> clearNative = clearNativeCallSession();
    co_await clearNative;
    if (alive.gone("[AuthCubit] logout")) {
        co_return;
    }
    if (options_.resetCallSide) {
        std::exception_ptr failure;
        try {
            // Called inside the try, so an exception thrown by the callable itself is handled like
            // one from its task.
            QCoro::Task<void> reset = options_.resetCallSide();
            co_await reset;
        } catch (...) {
            failure = std::current_exception();
        }
        if (alive.gone("[AuthCubit] logout")) {
            co_return;
        }
        if (failure) {
            logger_.error("Error clearing call state during logout: " + failureText(failure));
        }
    }
    if (how.endAutoSignIn) {
        // Awaited before the session is dropped, so code that reacts to the signed-out state does
        // not run ahead of the forgetting.
        QCoro::Task<void> forgetting = forgetSignIn(how, email);
        co_await forgetting;
        if (alive.gone("[AuthCubit] logout")) {
            co_return;
        }
    }
    dropSession();
    if (how.navigate) {
        navigateToLogin();
    }
}

QCoro::Task<void> AuthCubit::removePushTokensOnServer() {
    auto alive = lifetime_.token();
    std::vector<std::string> removeTokens;
    // The tokens are copied out first, so the request does not depend on a state that may change
    // while it runs. Blank entries are left out, and with none remaining the server is not called.
    for (const auto& token : state().localPushMessageTokens) {
        if (!token.token.empty()) {
            removeTokens.push_back(token.token);
        }
    }
    if (removeTokens.empty()) {
        co_return;
    }
    std::exception_ptr failure;
    try {
        QCoro::Task<std::vector<core::models::PushMessageToken>> removal =
            repository_.setPushMessageTokens({}, removeTokens);
        co_await removal;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && !alive.gone("[AuthCubit] logout")) {
        logger_.error("Error during logout: " + failureText(failure));
    }
}

// A failure to forget is logged; the sign-out goes on.
QCoro::Task<void> AuthCubit::forgetSignIn(SignOut how, std::optional<std::string> email) {
    auto alive = lifetime_.token();
    std::optional<std::string> failure;
    try {
        // A deleted account is forgotten together with its e-mail; otherwise just the password
        // goes.
        QCoro::Task<void> forgetting =
            how.accountDeleted
                ? forgetRememberedAccount(secureStore_, QString::fromStdString(email.value_or(std::string())))
                : forgetRememberedPassword(secureStore_);
        co_await forgetting;
    } catch (const std::exception& error) {
        failure = error.what();
    }
    if (failure && !alive.gone("[AuthCubit] logout")) {
        logger_.warning("[AuthCubit] could not forget the remembered sign-in: " + *failure);
    }
}

// The stack becomes "/login" alone: a page or dialog left below it would keep the signed-in frame, which the
// next sign-in would reuse without its session work.
void AuthCubit::navigateToLogin() {
    // Asked for on each call and not cached, since the provider may yield null; then, or before
    // the router is ready, sign-out ends without navigation.
    platform::ui::Router* router = options_.router ? options_.router() : nullptr;
    if (router == nullptr || !router->isReady()) {
        return;
    }
    const QString login = shell::paths::login;
    const auto& stack = router->stack();
    // A stack that is already the login page alone is left as it is. "/login" with a dialog above
    // it has size 2 and is still replaced.
    if (stack.size() == 1 && stack.front().kind == platform::ui::EntryKind::page &&
        stack.front().path == login) {
        return;
    }
    router->go(login);
}

// Completes without suspending. Sign-in and token rotation await it all the same, which fixes its
// place in their order.
QCoro::Task<void> AuthCubit::syncNativeCallSession() {
    co_return;
}

QCoro::Task<void> AuthCubit::clearNativeCallSession() {
    co_return;
}

// The new pair is published when the hook is called, not when its task is awaited, so the token
// providers yield it right away.
QCoro::Task<void> AuthCubit::tokensRotated(std::string accessToken, std::string refreshToken) {
    updateTokens(std::move(accessToken), std::move(refreshToken));
    co_return;
}

void AuthCubit::installSessionHooks(core::SessionHooks& hooks) {
    // Captures this holder by pointer, so these hooks must not run after it is destroyed.
    installSessionHooks(hooks, [this]() -> AuthCubit& { return *this; });
}

// Each hook keeps its own copy of `holder` and calls it on every run. Installing therefore creates
// nothing, and a later run follows whichever holder is then yielded.
void AuthCubit::installSessionHooks(core::SessionHooks& hooks, std::function<AuthCubit&()> holder) {
    hooks.accessTokenProvider = [holder] {
        // The lambda returns by value, so the API client gets a copy that a later publish cannot
        // change.
        return holder().state().accessToken;
    };
    hooks.refreshTokenProvider = [holder] {
        return holder().state().refreshToken;
    };
    hooks.onTokensRotated = [holder](std::string accessToken, std::string refreshToken) {
        return holder().tokensRotated(std::move(accessToken), std::move(refreshToken));
    };
    hooks.onAccessTokenRotated = [holder] {
        return holder().syncNativeCallSession();
    };
}

}  // namespace tandrell::accounts
