#pragma once

#include <exception>
#include <string>
#include <string_view>

namespace tandrell::calls {

// The call engine's trace: console lines "[VoipCubit] " + text, outside the logger (platform/system's console
// sink, which tests replace to read them).
void engineLine(std::string_view text);

// The text a log line gives for a failure.
std::string failureText(const std::exception_ptr& failure);

}  // namespace tandrell::calls
