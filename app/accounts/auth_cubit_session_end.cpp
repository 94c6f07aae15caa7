// The end of a session that the server refused: every request and connection that meets the refusal asks for
// it, and the user is signed out once and told why.
#include "accounts/auth_cubit.h"

namespace tandrell::accounts {

QCoro::Task<void> AuthCubit::endRefusedSession() {
    if (!state().isLoggedIn && !endingRefusedSession_.running()) {
        co_return;
    }
    std::function<QCoro::Task<void>()> start = [this] {
        return signOutRefusedSession();
    };
    QCoro::Task<void> ending =
        running_.track(endingRefusedSession_.run(std::move(start)), "[AuthCubit] end refused session");
    co_await ending;
}

QCoro::Task<void> AuthCubit::signOutRefusedSession() {
    auto alive = lifetime_.token();
    QCoro::Task<void> signingOut = signOutNow({true, false, false});
    co_await signingOut;
    if (alive.gone("[AuthCubit] end refused session")) {
        co_return;
    }
    notifier_.notify(QStringLiteral("error"), translate(QStringLiteral("sessionEnded")));
}

}  // namespace tandrell::accounts
