#pragma once

#include "platform/async/lifetime.h"
#include "remote_control/remote_control_event.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <cstddef>
#include <deque>
#include <functional>
#include <string>

namespace tandrell::calls {

// The agent's commands in arrival order, one at a time at the plugin. Each is checked again just before it
// goes, so a command that waited past a revocation or a change of sender never runs.
class RemoteControlCommandQueue {
public:
    static constexpr std::size_t kMaxWaiting = 32;

    using Run = std::function<QCoro::Task<void>(remote_control::RemoteControlEvent)>;
    using Allowed = std::function<bool(const QString& from)>;
    using Log = std::function<void(const std::string&)>;

    RemoteControlCommandQueue(Run run, Allowed allowed, Log log);

    // Queues the command; dropped with a line when kMaxWaiting already wait.
    void push(remote_control::RemoteControlEvent event, QString from);
    // Forgets every waiting command; the one at the plugin finishes.
    void dropWaiting();

    std::size_t waiting() const { return waiting_.size(); }
    bool busy() const { return busy_; }

private:
    struct Waiting {
        remote_control::RemoteControlEvent event;
        QString from;
    };
    QCoro::Task<void> drain();

    Run run_;
    Allowed allowed_;
    Log log_;
    std::deque<Waiting> waiting_;
    std::size_t overflow_ = 0;
    bool busy_ = false;
    platform::async::Lifetime lifetime_;
};

}  // namespace tandrell::calls
