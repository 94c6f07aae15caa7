// The account operations of the session holder: registration, e-mail verification, password reset, account
// deletion and the profile picture.
#include "accounts/auth_cubit.h"

#include "core/api/auth_repository.h"
#include "core/logging/logger_repository.h"
#include "core/models/profile_picture_payload.h"
#include "platform/http/http_error.h"
#include "platform/system/secure_store.h"

namespace tandrell::accounts {
namespace {

using core::models::ProfilePicturePayload;

// Non-object JSON and a parse that ends in JsonReadException both become nullopt, so callers
// handle one kind of "no picture". An exception of another type still passes through.
std::optional<ProfilePicturePayload> readPicture(const Json& json) {
    if (!json.is_object()) {
        return std::nullopt;
    }
    try {
        return ProfilePicturePayload::fromJson(json);
    } catch (const core::models::JsonReadException&) {
        return std::nullopt;
    }
}

// The reply is {"profilePicture": {...}} or the picture itself.
std::optional<ProfilePicturePayload> pictureOfReply(const Json& reply) {
    if (!reply.is_object()) {
        return std::nullopt;
    }
    const auto member = reply.find("profilePicture");
    // The wrapped form is tried first. A member that is present but unreadable does not end the
    // search: for {"profilePicture": null} readPicture gives nullopt, and the whole reply is then
    // tried as the picture itself.
    if (member != reply.end()) {
        if (auto picture = readPicture(*member)) {
            return picture;
        }
    }
    return readPicture(reply);
}

std::string failureText(const std::exception_ptr& failure) {
    return platform::http::describeFailure(failure).toStdString();
}

}  // namespace

QCoro::Task<Json> AuthCubit::registerAccount(std::string activationCode, std::string password) {
    // The lambda owns copies of both strings and passes them on unchanged, so it does not depend
    // on the parameters and a repeated call would send the same values.
    std::function<QCoro::Task<Json>()> call = [this, activationCode, password] {
        return repository_.registerAccount(activationCode, password);
    };
    QCoro::Task<Json> guarded = guardApiCall<Json>(call);
    const Json result = co_await guarded;
    co_return result;
}

QCoro::Task<Json> AuthCubit::requestVerificationCode() {
    // An engaged fallback goes to the guard together with the call, so the guard has a translated
    // message for this particular operation. registerAccount passes none.
    std::optional<QString> fallback = translate(QStringLiteral("authSendVerificationCodeFailed"));
    std::function<QCoro::Task<Json>()> call = [this] {
        return repository_.requestVerificationCode();
    };
    QCoro::Task<Json> guarded = guardApiCall<Json>(call, fallback);
    const Json result = co_await guarded;
    // The caller gets the reply's `data` member, or a default-constructed Json when the reply has
    // none.
    co_return result.value("data", Json());
}

QCoro::Task<Json> AuthCubit::verifyCode(std::int64_t code) {
    // Taken before the first co_await, because the cubit may be destroyed while the request is in
    // flight. After each resumption the token has to be asked before a member is touched; in the
    // "gone" branch just the local `result` is used.
    auto alive = lifetime_.token();
    std::optional<QString> fallback = translate(QStringLiteral("authVerifyCodeFailed"));
    std::function<QCoro::Task<Json>()> call = [this, code] {
        return repository_.verifyCode(code);
    };
    QCoro::Task<Json> guarded = guardApiCall<Json>(call, fallback);
    const Json result = co_await guarded;
    if (alive.gone("verifyCode")) {
        co_return result.value("data", Json());
    }
    // The state is read after the await, not before it, so changes published while the request was
    // running are kept. The copy is altered in one field and published whole.
    AuthState next = state();
    next.isEmailVerified = true;
    publish(std::move(next));
    co_return result.value("data", Json());
}

QCoro::Task<Json> AuthCubit::requestPasswordReset(std::string email) {
    std::optional<QString> fallback = translate(QStringLiteral("authResetPasswordFailed"));
    std::function<QCoro::Task<Json>()> call = [this, email] {
        return repository_.requestPasswordReset(email);
    };
    QCoro::Task<Json> guarded = guardApiCall<Json>(call, fallback);
    const Json result = co_await guarded;
    co_return result;
}

// The server is asked first. If the guarded call throws, the coroutine ends there and the
// remembered sign-in stays untouched; it is updated after the server has accepted the new
// password.
QCoro::Task<Json> AuthCubit::resetPassword(std::string email, std::string newPassword,
                                           std::string passwordResetCode) {
    auto alive = lifetime_.token();
    std::optional<QString> fallback = translate(QStringLiteral("authResetPasswordFailed"));
    std::function<QCoro::Task<Json>()> call = [this, email, newPassword, passwordResetCode] {
        return repository_.resetPassword(email, newPassword, passwordResetCode);
    };
    QCoro::Task<Json> guarded = guardApiCall<Json>(call, fallback);
    const Json result = co_await guarded;
    if (alive.gone("resetPassword")) {
        co_return result;
    }
    // The remembered password is the one just set, or none: never the old one.
    try {
        // A std::exception from this step is logged and swallowed, because the reset has already
        // succeeded on the server and the caller should still receive its result.
        QCoro::Task<void> remembering = rememberResetPassword(secureStore_, QString::fromStdString(email),
                                                              QString::fromStdString(newPassword));
        co_await remembering;
    } catch (const std::exception& error) {
        // The wait above may have outlived the cubit, and logger_ is a member, so the token is
        // asked again before logging.
        if (!alive.gone("resetPassword")) {
            logger_.warning(std::string("[AuthCubit] could not update the remembered sign-in: ") +
                            error.what());
        }
    }
    co_return result;
}

// Deletes on the server, then signs out locally, then shows the success notice. A failure in
// either of the first two steps skips the notice and ends in the handler below, so the awaiting
// caller sees a normal completion in both cases.
QCoro::Task<void> AuthCubit::deleteAccount() {
    auto alive = lifetime_.token();
    std::optional<QString> fallback = translate(QStringLiteral("authDeleteAccountFailed"));
    std::function<QCoro::Task<platform::http::Response>()> call = [this] {
        return repository_.deleteAccount();
    };
    try {
        QCoro::Task<platform::http::Response> guarded =
            guardApiCall<platform::http::Response>(call, fallback);
        co_await guarded;
        if (alive.gone("deleteAccount")) {
            co_return;
        }
        // The sign-out starts after the server has confirmed the deletion; a refused deletion
        // leaves the user signed in. The task is awaited here through running_, which also tracks
        // it under the given label.
        QCoro::Task<void> signOut = running_.track(signOutNow({true, true, true}), "[AuthCubit] logout");
        co_await signOut;
        if (alive.gone("deleteAccount sign-out")) {
            co_return;
        }
        notifier_.notify(QStringLiteral("success"), translate(QStringLiteral("accountDeletedNotification")));
    } catch (...) {
        // The guard has shown the notice; the caller learns nothing more.
        if (!alive.gone("deleteAccount failure")) {
            // std::current_exception gives the failure just while it is being handled, so the text
            // has to be made inside this catch block.
            logger_.debug("deleteAccount failed: " + failureText(std::current_exception()));
        }
    }
}

// Runs uploadProfilePicture inside the guard, so that method's upload, state update and possible
// client refresh all count as one guarded operation with one fallback message.
QCoro::Task<Json> AuthCubit::updateProfilePicture(QByteArray jpegBytes) {
    std::optional<QString> fallback = translate(QStringLiteral("authUpdateProfilePictureFailed"));
    std::function<QCoro::Task<Json>()> call = [this, jpegBytes] {
        return uploadProfilePicture(jpegBytes);
    };
    // The error callback captures the logger's address instead of `this`, so running it does not
    // touch the cubit. The logger itself must outlive the call.
    core::LoggerRepository* logger = &logger_;
    ErrorCallback onError = [logger](std::exception_ptr failure) {
        core::LogErrorDetails details;
        details.error = failureText(failure);
        logger->error("Error updating profile picture: " + *details.error, details);
    };
    QCoro::Task<Json> guarded = guardApiCall<Json>(call, fallback, onError);
    const Json result = co_await guarded;
    co_return result;
}

// The success notice follows the upload directly and does not depend on what the reply contains.
// How the new picture reaches the state does: a readable picture in the reply is published at
// once, with no further request.
QCoro::Task<Json> AuthCubit::uploadProfilePicture(QByteArray jpegBytes) {
    auto alive = lifetime_.token();
    QCoro::Task<Json> uploading = repository_.updateClientProfilePicture(std::move(jpegBytes));
    const Json result = co_await uploading;
    if (alive.gone("updateProfilePicture")) {
        co_return result;
    }
    notifier_.notify(QStringLiteral("success"), translate(QStringLiteral("profilePictureUpdated")));
    if (const std::optional<ProfilePicturePayload> picture = pictureOfReply(result)) {
        AuthState next = state();
        next.profilePicture = *picture;
        publish(std::move(next));
        co_return result;
    }
    // Reached when the reply held no readable picture, for example an empty object. The client is
    // fetched again instead; its return value is dropped, and the caller still gets the upload's
    // own reply.
    QCoro::Task<std::optional<core::models::GetClientResponse>> refreshing = getClient();
    co_await refreshing;
    co_return result;
}

}  // namespace tandrell::accounts
