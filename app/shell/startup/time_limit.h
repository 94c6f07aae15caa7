#pragma once

#include <QCoro/QCoroTask>

#include <chrono>
#include <exception>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tandrell::shell {

// Waits for `task` at most `limit`: true when it completed in time (its failure is rethrown), false at the
// limit. The task keeps running after the limit; a failure it has then is reported, not thrown.
QCoro::Task<bool> withinLimit(QCoro::Task<void> task, std::chrono::milliseconds limit, std::string label);

// Runs the tasks together and waits for all of them; the first failure is rethrown once all have ended.
QCoro::Task<void> whenAll(std::vector<QCoro::Task<void>> tasks);

// "30s" for whole seconds, else "250ms".
std::string limitText(std::chrono::milliseconds limit);

}  // namespace tandrell::shell
