#pragma once

#include <QObject>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace platform::gateway {

// The outcome of one request, settled once: by its reply, by a failure, or by its time limit.
// A coroutine waits for it with wait(); the `done` signal is queued, so the waiter never
// resumes inside the socket's own signal handler.
class Completion : public QObject {
    Q_OBJECT

public:
    Completion();

    bool settled() const { return settled_; }
    void resolve(nlohmann::ordered_json value);
    void reject(std::exception_ptr error);
    // Settles with makeError() if nothing else settled it within `limit`.
    void expireAfter(std::chrono::milliseconds limit, std::function<std::exception_ptr()> makeError);

    // Waits until settled; gives the value or rethrows the failure.
    static QCoro::Task<nlohmann::ordered_json> wait(std::shared_ptr<Completion> completion);

Q_SIGNALS:
    void done();

private:
    void settle();

    bool settled_ = false;
    std::optional<nlohmann::ordered_json> value_;
    std::exception_ptr error_;
    QTimer timer_;
};

}  // namespace platform::gateway
