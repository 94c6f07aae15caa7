#pragma once

#include <QCoro/QCoroTask>

#include <string>

namespace tandrell::core {
class AuthRepository;
class LoggerRepository;
}  // namespace tandrell::core

namespace tandrell::calls {

// "Hangup", "Rejected" or "Finished", compared exactly: the server's statuses of a call that is over.
bool isFinalServerStatus(const std::string& status);

// Whether the server has the call in a final status ("Hangup", "Rejected" or "Finished"). Never fails: any
// failure, an expired session included, is logged under the tag "isCallFinished" and counts as not finished;
// nobody is signed out here. `repository` and `logger` must outlive the query.
QCoro::Task<bool> isCallFinishedOnServer(core::AuthRepository& repository, core::LoggerRepository& logger,
                                         std::string uuid);

}  // namespace tandrell::calls
