#pragma once

// The wait for the system's input permission after the user was sent to the system's settings. It ends once,
// with the first of: the first check says granted ("initialCheck"), the plugin's connection stream says
// connected ("connectionStream"), a periodic check says granted ("poll"), a check shortly after the
// application became active again says granted ("lifecycle") — all true; an abort ("abort") or the limit
// ("timeout") — false. Failed checks and stream errors are logged and never end it. On its end every timer,
// the stream's listen and the lifecycle observer go.

#include "platform/async/completion.h"
#include "platform/async/lifetime.h"

#include <QObject>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>
#include <string>

namespace tandrell::core {
class LoggerRepository;
}  // namespace tandrell::core

namespace tandrell::veltrac {
class ConnectionStream;
class Veltrac;
}  // namespace tandrell::veltrac

namespace tandrell::calls {

class LifecycleObserver;

struct AccessibilityPermissionWaitOptions {
    static constexpr std::chrono::milliseconds kPollInterval{2000};
    static constexpr std::chrono::milliseconds kResumeCheckDelay{300};
    static constexpr std::chrono::milliseconds kLimit{120000};

    std::chrono::milliseconds pollInterval = kPollInterval;
    std::chrono::milliseconds resumeCheckDelay = kResumeCheckDelay;
    std::chrono::milliseconds limit = kLimit;
};

class AccessibilityPermissionWait : public QObject {
    Q_OBJECT
public:
    using Options = AccessibilityPermissionWaitOptions;

    AccessibilityPermissionWait(veltrac::Veltrac& facade, core::LoggerRepository& logger,
                                Options options = {});
    ~AccessibilityPermissionWait() override;

    // Runs the wait; once per object. Fails with OwnerGone when the object goes before the end.
    QCoro::Task<bool> wait();
    // Ends the wait with false.
    void abort();
    bool ended() const { return outcome_.settled(); }

private:
    void resolve(bool granted, const char* source);
    QCoro::Task<void> check(const char* source, std::string errorLine);
    void startCheck(const char* source, const char* errorLine);

    veltrac::Veltrac& facade_;
    core::LoggerRepository& logger_;
    Options options_;
    platform::async::Completion<bool> outcome_;
    QTimer poll_;
    QTimer limit_;
    std::shared_ptr<veltrac::ConnectionStream> stream_;
    std::unique_ptr<LifecycleObserver> observer_;
    platform::async::Lifetime lifetime_;
};

}  // namespace tandrell::calls
