#pragma once

#include "../support/wait_for.h"

namespace tandrell::testkit {

// The shared test wait under the name the gateway tests use.
template <typename T>
T waitTask(QCoro::Task<T>&& task) {
    return ::tandrell::testkit::waitFor<T>(std::move(task));
}

}  // namespace tandrell::testkit
