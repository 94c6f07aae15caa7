#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace tandrell::calls {

// The call engine's trace: console lines "[VoipCubit] " + text, outside the logger.
using EngineLineSink = std::function<void(std::string_view line)>;

// Replaces where the lines go (standard output by default); returns the previous sink.
EngineLineSink setEngineLineSink(EngineLineSink sink);
void engineLine(std::string_view text);

}  // namespace tandrell::calls
