/*
 * Words a limit for messages, and joins a group of tasks, holding back their failures until the
 * last one has ended.
 */
#include "platform/async/time_limit.h"

#include "platform/async/when_all.h"

namespace platform::async {

std::string limitText(std::chrono::milliseconds limit) {
    // 2000 gives "2s" and 1500 gives "1500ms".
    if (limit.count() % 1000 == 0) {
        return std::to_string(limit.count() / 1000) + "s";
    }
    return std::to_string(limit.count()) + "ms";
}

namespace {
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

QCoro::Task<void> whenAll(std::vector<QCoro::Task<void>> tasks) {
    auto failure = std::make_shared<std::exception_ptr>();
    std::vector<QCoro::Task<void>> running;
    running.reserve(tasks.size());
    for (auto& task : tasks) {
        // All wrappers start before the first await below, so a later task that fails sooner is
        // the one recorded.
        running.push_back(collect(std::move(task), failure));
    }
    for (auto& task : running) {
        co_await task;
    }
    if (*failure) {
        std::rethrow_exception(*failure);
    }
}

}  // namespace platform::async
