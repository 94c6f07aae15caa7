#pragma once

#include "../support/wait_for.h"

namespace tandrell::testing {

// The shared test wait under the name the API tests use.
template <class T>
T waitForTask(QCoro::Task<T> task) {
    return ::tandrell::testing::waitFor<T>(std::move(task));
}

}  // namespace tandrell::testing
