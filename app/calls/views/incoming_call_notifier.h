#pragma once

#include "calls/views/ringtone_player.h"
#include "platform/async/lifetime.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <string>

namespace tandrell::core {
class LoggerRepository;
}  // namespace tandrell::core

namespace tandrell::calls {

struct IncomingCallNotifierOptions {
    // Shows and focuses the main window; nothing when not set.
    std::function<QCoro::Task<void>()> focusWindow;
    // The incoming-call toast with the call id and the caller's name, and its removal.
    std::function<QCoro::Task<void>(std::string callId, std::string callerName)> showToast;
    std::function<QCoro::Task<void>()> cancelToast;
    // The Qt Multimedia player when not set.
    RingtonePlayerFactory makePlayer;
    QString ringtoneAsset = kRingtoneAsset;
};

// Brings the window forward, loops the ringtone and shows the toast for a ringing call, and takes all of it
// down again. At most one ringtone player exists; the slot is emptied before its player is stopped, so a
// start that a dismissal overtakes ends with the ringtone warning and plays nothing. Failures of each part
// are logged or ignored alone: the others still happen.
class IncomingCallNotifier {
public:
    using Options = IncomingCallNotifierOptions;

    IncomingCallNotifier(core::LoggerRepository& logger, Options options);
    ~IncomingCallNotifier();

    QCoro::Task<void> showIncomingCallNotification(std::string callId, std::string callerName);
    // Never fails.
    QCoro::Task<void> dismissIncomingCallNotification();

    bool ringing() const { return slot_ != nullptr; }

private:
    QCoro::Task<void> playRingtone();
    void stopRingtone();
    void warn(const char* prefix, const std::exception& error);

    core::LoggerRepository& logger_;
    Options options_;
    std::shared_ptr<RingtonePlayer> slot_;
    platform::async::Lifetime lifetime_;
};

}  // namespace tandrell::calls
