#include "calls/engine_line.h"

#include <string>

#include "platform/system/console_line.h"

namespace tandrell::calls {

void engineLine(std::string_view text) {
    platform::system::printLine("[VoipCubit] " + std::string(text));
}

}  // namespace tandrell::calls
