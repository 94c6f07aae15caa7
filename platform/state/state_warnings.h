#pragma once

#include <functional>
#include <string_view>

namespace platform::state {

// Where the state layer reports what it could not do (unreadable stored state, failed writes,
// a throwing listener). The application points it at its logger; the default is qWarning.
using StateWarningHandler = std::function<void(std::string_view message)>;

// Installs a handler and returns the previous one; an empty handler restores the default.
StateWarningHandler setStateWarningHandler(StateWarningHandler handler);
void reportStateWarning(std::string_view message) noexcept;

}  // namespace platform::state
