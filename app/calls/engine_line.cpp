/*
 * Tags call-engine messages for the platform console and renders a caught exception as text that
 * can go into such a line.
 */
#include "calls/engine_line.h"

#include <string>

#include "platform/http/http_error.h"
#include "platform/system/console_line.h"

namespace tandrell::calls {

void engineLine(std::string_view text) {
    platform::system::printLine("[VoipCubit] " + std::string(text));
}

std::string failureText(const std::exception_ptr& failure) {
    return platform::http::describeFailure(failure).toStdString();
}

}  // namespace tandrell::calls
