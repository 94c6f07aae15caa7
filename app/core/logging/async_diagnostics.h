#pragma once

namespace tandrell::core {

class LoggerRepository;

// Points the asynchronous toolkit at the logger: failures of tasks nobody waits for become error records
// ("<label> failed: <error>"), dropped late results debug records. `logger` must outlive every task.
void routeAsyncDiagnostics(LoggerRepository& logger);

}  // namespace tandrell::core
