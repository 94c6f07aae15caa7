/*
 * Puts a time limit on a coroutine task, and waits for a group of tasks as one. For a limited
 * wait, runTask and withinLimit share a Race: the task's end and the timer both emit settled, and
 * the finished flag tells whether the task is done. For a group, collect keeps the first exception
 * while the other tasks run on.
 */
#include "shell/startup/time_limit.h"

#include "core/util/spawn.h"

#include <qcoro/qcorosignal.h>
#include <QObject>
#include <QTimer>

namespace tandrell::shell {
namespace {

// What a limited wait and the task it waits for share; either side may outlive the other.
class Race : public QObject {
    Q_OBJECT
public:
    bool finished = false;
    // Set by withinLimit when it gives up, so that runTask knows no caller will pick up the
    // failure.
    bool abandoned = false;
    std::exception_ptr failure;

Q_SIGNALS:
    void settled();
};

QCoro::Task<void> runTask(QCoro::Task<void> task, std::shared_ptr<Race> race, std::string label) {
    try {
        co_await task;
    } catch (...) {
        race->failure = std::current_exception();
    }
    race->finished = true;
    // The caller already has its answer, so a late failure goes to reportSpawnFailure under the
    // task's label.
    if (race->abandoned) {
        if (race->failure) {
            try {
                std::rethrow_exception(race->failure);
            } catch (const std::exception& error) {
                reportSpawnFailure(label, error.what());
            } catch (...) {
                reportSpawnFailure(label, "unknown failure");
            }
        }
        co_return;
    }
    Q_EMIT race->settled();
}

QCoro::Task<void> collect(QCoro::Task<void> task, std::shared_ptr<std::exception_ptr> failure) {
    try {
        co_await task;
    } catch (...) {
        if (!*failure) {
            *failure = std::current_exception();
        }
    }
}

}  // namespace

QCoro::Task<bool> withinLimit(QCoro::Task<void> task, std::chrono::milliseconds limit, std::string label) {
    auto race = std::make_shared<Race>();
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, race.get(), &Race::settled);
    // The task runs on its own; it starts at once and may finish before the first wait.
    auto running = runTask(std::move(task), race, std::move(label));
    // A task that ended without suspending emitted settled before anyone listened; waiting for it
    // now would last until the timer fires.
    if (!race->finished) {
        timer.start(limit);
        auto settled = qCoro(race.get(), &Race::settled);
        co_await settled;
    }
    if (!race->finished) {
        race->abandoned = true;
        co_return false;
    }
    if (race->failure) {
        std::rethrow_exception(race->failure);
    }
    co_return true;
}

QCoro::Task<void> whenAll(std::vector<QCoro::Task<void>> tasks) {
    auto failure = std::make_shared<std::exception_ptr>();
    std::vector<QCoro::Task<void>> running;
    running.reserve(tasks.size());
    // Every task is wrapped and started before the first wait, so awaiting them in order holds
    // none back. An empty vector completes at once.
    for (auto& task : tasks) {
        running.push_back(collect(std::move(task), failure));
    }
    for (auto& task : running) {
        co_await task;
    }
    if (*failure) {
        std::rethrow_exception(*failure);
    }
}

std::string limitText(std::chrono::milliseconds limit) {
    // 30000 ms gives "30s", 1500 ms gives "1500ms" and 0 gives "0s".
    if (limit.count() % 1000 == 0) {
        return std::to_string(limit.count() / 1000) + "s";
    }
    return std::to_string(limit.count()) + "ms";
}

}  // namespace tandrell::shell

#include "time_limit.moc"
