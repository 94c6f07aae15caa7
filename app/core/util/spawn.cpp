/*
 * Keeps one process-wide failure sink and passes the failures of detached tasks to it, or prints
 * them to stderr while none is set.
 */
#include "core/util/spawn.h"

#include <cstdio>

namespace tandrell {
namespace {
SpawnFailureSink& sink() {
    static SpawnFailureSink current;
    return current;
}
}  // namespace

SpawnFailureSink setSpawnFailureSink(SpawnFailureSink next) {
    return std::exchange(sink(), std::move(next));
}

void reportSpawnFailure(std::string_view label, std::string_view error) noexcept {
    // An exception from the sink would end the program if it left this noexcept function.
    try {
        if (sink()) {
            sink()(label, error);
            return;
        }
        std::fprintf(stderr, "%.*s failed: %.*s\n", int(label.size()), label.data(), int(error.size()),
                     error.data());
    } catch (...) {
    }
}

}  // namespace tandrell
