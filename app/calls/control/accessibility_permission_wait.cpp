/*
 * Waits for the input permission by racing several sources toward one result. wait() opens the
 * connection stream, the lifecycle observer and both timers, starts a first check and suspends on
 * outcome_; the checks run as separate coroutines. Whatever comes first goes through resolve(),
 * which shuts the sources down and settles outcome_, and later arrivals are dropped because
 * ended() is then true.
 */
#include "calls/control/accessibility_permission_wait.h"

#include "calls/control/lifecycle_observer.h"
#include "calls/engine_line.h"
#include "core/logging/logger_repository.h"
#include "platform/async/spawn.h"
#include "veltrac/veltrac.h"

#include <exception>

namespace tandrell::calls {

AccessibilityPermissionWait::AccessibilityPermissionWait(veltrac::Veltrac& facade,
                                                         core::LoggerRepository& logger, Options options)
    : facade_(facade), logger_(logger), options_(options) {
    // With the defaults, checks start after about 2, 4, 6 seconds and so on, until the limit at
    // 120 seconds.
    poll_.setInterval(options_.pollInterval);
    connect(&poll_, &QTimer::timeout, this,
            [this] { startCheck("poll", "isPermissionGranted poll error: "); });
    limit_.setSingleShot(true);
    limit_.setInterval(options_.limit);
    connect(&limit_, &QTimer::timeout, this, [this] { resolve(false, "timeout"); });
}

AccessibilityPermissionWait::~AccessibilityPermissionWait() {
    // Ended first, so that a check still suspended finds its owner gone; the failure then releases
    // a caller suspended in wait().
    lifetime_.end();
    outcome_.fail(std::make_exception_ptr(platform::async::OwnerGone("accessibility wait ended")));
}

QCoro::Task<bool> AccessibilityPermissionWait::wait() {
    stream_ = facade_.connectionStream({[this](bool connected) {
                                            if (connected) {
                                                resolve(true, "connectionStream");
                                            }
                                        },
                                        [this](const std::string& error) {
                                            logger_.debug("connectionStream error: " + error);
                                        }});
    observer_ = std::make_unique<LifecycleObserver>([this](bool resumed) {
        if (resumed && !ended()) {
            QTimer::singleShot(options_.resumeCheckDelay, this,
                               [this] { startCheck("lifecycle", "isPermissionGranted lifecycle error: "); });
        }
    });
    limit_.start();
    poll_.start();
    // Started last: if this check grants at once, resolve() finds the timers and the observer in
    // place to stop, and nothing is started after the end.
    startCheck("initialCheck", "isPermissionGranted initial-check error: ");
    // The outcome is shared state: it outlives this object if the object goes first.
    const platform::async::Completion<bool> outcome = outcome_;
    const bool granted = co_await outcome.wait();
    co_return granted;
}

void AccessibilityPermissionWait::abort() {
    resolve(false, "abort");
}

void AccessibilityPermissionWait::startCheck(const char* source, const char* errorLine) {
    if (!ended()) {
        platform::async::spawn(check(source, errorLine), std::string("accessibility ") + source);
    }
}

QCoro::Task<void> AccessibilityPermissionWait::check(const char* source, std::string errorLine) {
    // Taken before the await, because afterwards lifetime_ may be gone along with the object.
    auto alive = lifetime_.token();
    bool granted = false;
    std::exception_ptr failure;
    try {
        QCoro::Task<bool> asking = facade_.isPermissionGranted();
        granted = co_await asking;
    } catch (...) {
        failure = std::current_exception();
    }
    if (alive.gone(source)) {
        co_return;
    }
    if (failure) {
        logger_.debug(errorLine + failureText(failure));
    } else if (granted) {
        resolve(true, source);
    }
}

void AccessibilityPermissionWait::resolve(bool granted, const char* source) {
    // A poll does not wait for the check before it, so a second grant can arrive here.
    if (ended()) {
        return;
    }
    logger_.info(std::string("_waitForAccessibilityPermission resolved=") + (granted ? "true" : "false") +
                 " via " + source);
    limit_.stop();
    poll_.stop();
    observer_.reset();
    // The stream may be delivering this very event: its listen ends once that delivery is over.
    if (std::shared_ptr<veltrac::ConnectionStream> stream = std::move(stream_)) {
        QTimer::singleShot(0, [stream] {});
    }
    // Settled last, as the resumed waiter may destroy this object and no member is read after
    // this.
    outcome_.succeed(granted);
}

}  // namespace tandrell::calls
