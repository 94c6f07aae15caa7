#include "calls/engine_line.h"

#include <cstdio>
#include <utility>

namespace tandrell::calls {
namespace {
EngineLineSink& currentSink() {
    static EngineLineSink sink;
    return sink;
}
}  // namespace

EngineLineSink setEngineLineSink(EngineLineSink sink) {
    return std::exchange(currentSink(), std::move(sink));
}

void engineLine(std::string_view text) {
    const std::string line = "[VoipCubit] " + std::string(text);
    if (currentSink()) {
        currentSink()(line);
        return;
    }
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

}  // namespace tandrell::calls
