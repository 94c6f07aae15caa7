/*
 * Appends each line of text to the file opened once at construction, or to standard error when
 * none opened, flushing every time.
 */
#include "stub_log.h"

#include <cstdlib>

namespace ue::stub {

StubLog::StubLog() {
    const char* path = std::getenv("UE_STUB_LOG");
    if (path && *path) {
        file_ = std::fopen(path, "a");
    }
}

StubLog::~StubLog() {
    if (file_)
        std::fclose(file_);
}

void StubLog::line(const std::string& text) {
    std::FILE* out = file_ ? file_ : stderr;
    std::fprintf(out, "%s\n", text.c_str());
    std::fflush(out);
}

}  // namespace ue::stub
