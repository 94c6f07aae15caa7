#pragma once

#include "platform/async/async_log.h"
#include "platform/async/completion.h"

#include <QCoro/QCoroTask>

#include <exception>
#include <string>
#include <type_traits>
#include <utility>

namespace platform::async::detail {

// What settled the outcome before the task ended, and so what its late failure is.
struct Late {
    const char* after;   // "its time limit", "its owner was destroyed"
    bool reportFailure;  // true: the failure sink (nobody expected it); false: a debug line (expected)
};

// Feeds the outcome of `task` into `outcome`. A result that comes after `outcome` was settled is dropped with
// a debug line; a late failure goes where `late` says. Started without being awaited; it never fails.
template <class T>
QCoro::Task<void> settleFrom(QCoro::Task<T> task, Completion<T> outcome, std::string label, Late late) {
    const std::string dropped = label + " finished after " + late.after + "; its result is dropped";
    try {
        if constexpr (std::is_void_v<T>) {
            co_await task;
            if (!outcome.succeed()) {
                debugLine(dropped);
            }
        } else {
            T value = co_await task;
            if (!outcome.succeed(std::move(value))) {
                debugLine(dropped);
            }
        }
    } catch (...) {
        if (!outcome.fail(std::current_exception())) {
            if (late.reportFailure) {
                reportCurrentFailure(label + " (after " + late.after + ")");
            } else {
                debugLine(label + " failed after " + late.after + "; the failure is dropped");
            }
        }
    }
}

}  // namespace platform::async::detail
