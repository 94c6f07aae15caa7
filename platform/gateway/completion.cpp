/*
 * Settles the outcome of one request and hands it to a waiting coroutine. resolve(), reject() and
 * the time limit all end in settle(), and the first of them wins; later ones change nothing.
 */
#include "platform/gateway/completion.h"

#include <qcoro/qcorosignal.h>

namespace platform::gateway {

Completion::Completion() {
    timer_.setSingleShot(true);
}

void Completion::resolve(nlohmann::ordered_json value) {
    if (settled_)
        return;
    value_ = std::move(value);
    settle();
}

void Completion::reject(std::exception_ptr error) {
    if (settled_)
        return;
    error_ = std::move(error);
    settle();
}

void Completion::expireAfter(std::chrono::milliseconds limit, std::function<std::exception_ptr()> makeError) {
    QObject::connect(&timer_, &QTimer::timeout, this,
                     [this, makeError = std::move(makeError)] { reject(makeError()); });
    timer_.start(limit);
}

void Completion::settle() {
    settled_ = true;
    timer_.stop();
    QMetaObject::invokeMethod(
        this, [this] { Q_EMIT done(); }, Qt::QueuedConnection);
}

QCoro::Task<nlohmann::ordered_json> Completion::wait(std::shared_ptr<Completion> completion) {
    // done() is emitted once, so waiting for it after the completion has settled could hang; hence
    // the test first.
    if (!completion->settled())
        co_await qCoro(completion.get(), &Completion::done);
    if (completion->error_)
        std::rethrow_exception(completion->error_);
    // Moves the stored value out, so a completion serves one successful wait().
    co_return std::move(*completion->value_);
}

}  // namespace platform::gateway
