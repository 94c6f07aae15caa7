#pragma once

#include <QCoro/QCoroTask>

#include <vector>

namespace platform::async {

// Runs the tasks together and waits for all of them; the first failure is rethrown once all have ended.
QCoro::Task<void> whenAll(std::vector<QCoro::Task<void>> tasks);

}  // namespace platform::async
