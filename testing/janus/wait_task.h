#pragma once

#include "../support/wait_for.h"

namespace tandrell::testing {

// The shared test wait under the name the gateway tests use.
template <typename T>
T waitTask(QCoro::Task<T>&& task) {
    return ::tandrell::testing::waitFor<T>(std::move(task));
}

}  // namespace tandrell::testing
