#pragma once

#include <pthread.h>

#include <cstddef>
#include <exception>
#include <functional>
#include <stdexcept>
#include <string>

namespace tandrell::testkit {

// About what the Windows main thread has: code that reads outside input must get by with it.
inline constexpr std::size_t kSmallStackBytes = 1024 * 1024;

// Runs `work` to its end on a new thread whose stack holds `bytes`, and rethrows what it threw. A stack
// overflow inside ends the test process, which is the failure such a test looks for.
inline void runOnSmallStack(const std::function<void()>& work, std::size_t bytes = kSmallStackBytes) {
    struct Job {
        const std::function<void()>* work;
        std::exception_ptr failure;
    } job{&work, nullptr};
    const auto entry = [](void* argument) -> void* {
        auto* running = static_cast<Job*>(argument);
        try {
            (*running->work)();
        } catch (...) {
            running->failure = std::current_exception();
        }
        return nullptr;
    };
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    const int sized = pthread_attr_setstacksize(&attributes, bytes);
    pthread_t thread;
    const int started = sized == 0 ? pthread_create(&thread, &attributes, entry, &job) : sized;
    pthread_attr_destroy(&attributes);
    if (started != 0) {
        throw std::runtime_error("runOnSmallStack: no thread (error " + std::to_string(started) + ")");
    }
    pthread_join(thread, nullptr);
    if (job.failure) {
        std::rethrow_exception(job.failure);
    }
}

}  // namespace tandrell::testkit
