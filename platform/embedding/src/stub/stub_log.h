// Where the stub engine writes what it sees: the file named by UE_STUB_LOG, or standard error.
#pragma once

#include <cstdio>
#include <string>

namespace ue::stub {

class StubLog {
public:
    StubLog();
    ~StubLog();
    StubLog(const StubLog&) = delete;
    StubLog& operator=(const StubLog&) = delete;

    void line(const std::string& text);

private:
    std::FILE* file_ = nullptr;
};

}  // namespace ue::stub
