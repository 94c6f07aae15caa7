/*
 * Suspends coroutines on the completed signal until complete records the single outcome.
 */
#include "platform/http/completion.h"

#include <QCoroSignal>

namespace platform::http {

void Completion::complete(std::exception_ptr failure) {
    if (done_) {
        return;
    }
    // The state is set before the signal, because waiters resume inside the emit and may read
    // failure() at once.
    done_ = true;
    failure_ = std::move(failure);
    Q_EMIT completed();
}

QCoro::Task<> Completion::wait() {
    if (!done_) {
        ++waiting_;
        co_await qCoro(this, &Completion::completed);
        --waiting_;
    }
}

}  // namespace platform::http
