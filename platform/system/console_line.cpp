/*
 * Hands each line to the installed sink, or to standard output when none is set.
 */
#include "platform/system/console_line.h"

#include <cstdio>
#include <utility>

namespace platform::system {
namespace {
ConsoleSink& currentSink() {
    static ConsoleSink sink;
    return sink;
}
}  // namespace

ConsoleSink setConsoleSink(ConsoleSink sink) {
    return std::exchange(currentSink(), std::move(sink));
}

void printLine(std::string_view line) {
    if (currentSink()) {
        currentSink()(line);
        return;
    }
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    // Flushed per line, since stdout is usually block-buffered when redirected.
    std::fflush(stdout);
}

}  // namespace platform::system
