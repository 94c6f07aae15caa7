#pragma once

#include "accounts/auth_state.h"
#include "accounts/remembered_sign_in.h"
#include "core/api/api_error_notices.h"
#include "core/api/session_hooks.h"
#include "core/models/get_client_response.h"
#include "core/models/login_response.h"
#include "core/models/push_message_token.h"
#include "platform/async/lifetime.h"
#include "platform/async/running_tasks.h"
#include "platform/async/serial_chain.h"
#include "platform/async/shared_operation.h"
#include "platform/state/persisted_state_holder.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::system {
class SecureStore;
}  // namespace platform::system
namespace platform::ui {
class Router;
}  // namespace platform::ui
namespace tandrell::core {
class AuthRepository;
class ConnectivityService;
class LoggerRepository;
}  // namespace tandrell::core

namespace tandrell::accounts {

inline constexpr const char* kAuthStorageKey = "AuthCubit";
inline constexpr std::chrono::milliseconds kSilentSignInLimit{5000};

// Keys of the secure store used by the session (the remembered sign-in's are in remembered_sign_in.h).
namespace secure_keys {
inline constexpr const char* kAccessToken = "session_access_token";
inline constexpr const char* kRefreshToken = "session_refresh_token";
}  // namespace secure_keys

struct AuthCubitOptions {
    // The installed persisted-state store when null.
    std::shared_ptr<platform::state::HydratedStorage> storage;
    // The shared secure store when null.
    platform::system::SecureStore* secureStore = nullptr;
    // The API client's reachability check when null.
    std::shared_ptr<core::ConnectivityService> connectivity;
    // Translation of a key; the key itself when not set.
    std::function<QString(const QString&)> translate;
    // The root router that sign-out sends to "/login"; no navigation while it yields null.
    std::function<platform::ui::Router*()> router;
    // Sign-out's reset of the call side (end the call locally, drop both call states); nothing when not set.
    std::function<QCoro::Task<void>()> resetCallSide;
    std::chrono::milliseconds silentSignInLimit = kSilentSignInLimit;
};

// The one owner of the signed-in session, persisted under "AuthCubit" without the tokens, which live in
// the secure store. API failures of sign-in reach the user as error notices. When the holder is destroyed,
// those who wait for its sign-in, profile, sign-out or restore fail at once with platform::async::OwnerGone;
// what the server answers later is dropped.
class AuthCubit : public platform::state::PersistedStateHolder<AuthState, AuthStateCodec>,
                  public core::ApiErrorNotificationMixin {
public:
    using Options = AuthCubitOptions;

    // Starts restoring the session tokens at once; throws platform::state::StorageMissingError when no
    // persisted-state store is given or installed.
    AuthCubit(core::LoggerRepository& logger, core::AuthRepository& repository, core::ErrorNotifier& notifier,
              Options options = {});
    ~AuthCubit() override;

    // Signs in; shows a notice and fails on an API failure. A failure after the server accepted the
    // credentials undoes the session before it propagates.
    QCoro::Task<std::optional<core::models::LoginResponse>> login(std::string email, std::string password);
    // Refreshes the profile of a signed-in client; an expired refresh token signs out.
    QCoro::Task<std::optional<core::models::GetClientResponse>> getClient(bool isStartupValidation = false);
    // Signs in from the remembered sign-in without any notice; true when signed in with a verified e-mail.
    QCoro::Task<bool> tryAutoLoginFromSavedCredentials();
    void updateTokens(std::optional<std::string> accessToken, std::optional<std::string> refreshToken);
    // Ends the session the user did not end (an expired session): the account's push tokens go, the call side
    // is reset, the state signs out and, when `navigate`, the route stack becomes "/login" alone. The
    // remembered sign-in stays, so the next start signs in silently again.
    QCoro::Task<void> logout(bool navigate = true);
    // The user's own sign-out: as logout, and the automatic sign-in ends with it (the remembered e-mail stays
    // for the form), so the next person at this machine does not get this session back.
    QCoro::Task<void> logoutByUser(bool navigate = true);
    // Ends a session the server no longer accepts (a refused refresh, a refused real-time token): one
    // sign-out that every caller meanwhile joins, then one notice that the session ended. Nothing while
    // signed out.
    QCoro::Task<void> endRefusedSession();
    // Nothing to hand to a native call service on this platform.
    QCoro::Task<void> syncNativeCallSession();
    QCoro::Task<void> clearNativeCallSession();
    // Completes once the tokens restored at creation are in place; fails only when the holder goes first.
    QCoro::Task<void> restoreSessionTokens();
    bool sessionTokensRestored() const;

    // Account operations. Each shows an error notice when it fails and then fails with the same error, except
    // deleteAccount, which never fails towards its caller.
    QCoro::Task<core::models::Json> registerAccount(std::string activationCode, std::string password);
    QCoro::Task<core::models::Json> requestVerificationCode();
    // Marks the e-mail verified only when the server accepts the code.
    QCoro::Task<core::models::Json> verifyCode(std::int64_t code);
    QCoro::Task<core::models::Json> requestPasswordReset(std::string email);
    QCoro::Task<core::models::Json> resetPassword(std::string email, std::string newPassword,
                                                  std::string passwordResetCode);
    // Deletes the account, signs out to "/login", then tells the user.
    QCoro::Task<void> deleteAccount();
    // Uploads a JPEG, tells the user, then takes the new picture from the reply or from a fresh profile.
    QCoro::Task<core::models::Json> updateProfilePicture(QByteArray jpegBytes);

    // Upserts the desired entries against the server's list and gives the server's list afterwards, which the
    // session takes as localPushMessageTokens unless it holds the same entries already. Calls run strictly
    // one after another in the order they were made; a failed one (its failure goes to its caller) never
    // blocks the next.
    QCoro::Task<std::vector<core::models::PushMessageToken>> syncPushMessageTokens(
        std::vector<core::models::PushMessageToken> desired);
    QCoro::Task<std::vector<core::models::PushMessageToken>> getPushMessageTokens();
    static bool tokenPresentOnServer(const core::models::PushMessageToken& entry,
                                     const std::vector<core::models::PushMessageToken>& server);

    // Points the API client's four session hooks at this holder.
    void installSessionHooks(core::SessionHooks& hooks);
    // The same hooks over the holder that `holder` yields each time a hook runs, so the service locator can
    // create the holder on first use.
    static void installSessionHooks(core::SessionHooks& hooks, std::function<AuthCubit&()> holder);

    // True while token writes to the secure store are queued or running.
    bool tokenWritesPending() const;

    // Alive while the holder is: for work that refers to the holder and may outlive it.
    platform::async::LifetimeToken lifetimeToken() const { return lifetime_.token(); }

protected:
    void onPublished(const AuthState& state) override;
    core::ErrorNotifier& errorNotifier() override { return notifier_; }

private:
    struct TokenWriter;
    struct Restore;

    static std::shared_ptr<platform::state::HydratedStorage> storageOf(const Options& options);

    static std::exception_ptr closedError();
    QCoro::Task<void> runRestore(std::shared_ptr<platform::state::HydratedStorage> storage);
    QCoro::Task<std::optional<core::models::LoginResponse>> signIn(std::string email, std::string password);
    QCoro::Task<std::optional<core::models::GetClientResponse>> refreshProfile(bool isStartupValidation);
    bool logKeptProfileFailure(const std::exception_ptr& failure);
    QCoro::Task<bool> signInSilently();
    void logSilentSignInFailure(const std::exception_ptr& failure);
    struct SignOut {
        bool navigate = true;
        bool endAutoSignIn = false;
        // A deleted account has nothing left on the server to remove, nor a remembered sign-in to keep.
        bool accountDeleted = false;
    };
    QCoro::Task<void> signOutNow(SignOut how);
    QCoro::Task<void> removePushTokensOnServer();
    QCoro::Task<void> forgetSignIn(SignOut how, std::optional<std::string> email);
    QCoro::Task<void> refreshProfileAfterSilentSignIn();
    QCoro::Task<void> signOutRefusedSession();
    void applyRestoreRule(AuthState restored);
    void queueTokenPairIfChanged(const AuthState& state);
    void publishSignedIn(const core::models::LoginResponse& response);
    void dropSession();
    void navigateToLogin();
    QCoro::Task<void> tokensRotated(std::string accessToken, std::string refreshToken);
    QString translate(const QString& key) const;
    QCoro::Task<core::models::Json> uploadProfilePicture(QByteArray jpegBytes);
    QCoro::Task<std::vector<core::models::PushMessageToken>> runPushTokenSync(
        std::vector<core::models::PushMessageToken> desired);
    // The server's list as the session's, unless the session holds the same entries in another order.
    void takePushTokens(const std::vector<core::models::PushMessageToken>& server);

    core::LoggerRepository& logger_;
    core::AuthRepository& repository_;
    core::ErrorNotifier& notifier_;
    Options options_;
    platform::system::SecureStore& secureStore_;
    std::shared_ptr<core::ConnectivityService> connectivity_;
    std::shared_ptr<TokenWriter> tokenWriter_;
    std::shared_ptr<Restore> restore_;
    platform::async::RunningTasks running_{closedError};
    platform::async::SerialChain pushTokenChain_;
    platform::async::SharedOperation<void> endingRefusedSession_;
    platform::async::Lifetime lifetime_;
};

}  // namespace tandrell::accounts
