// Collects the lines printed outside the logger while it lives.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/system/console_line.h"

namespace tandrell::shell::testkit {

// Not copyable, because the sink it installs captures this object's address and a copy would not
// receive the lines.
class PrintedLines {
public:
    PrintedLines() {
        platform::system::setConsoleSink([this](std::string_view line) { lines_.emplace_back(line); });
    }
    // Removes the sink before lines_ is destroyed, so later output does not reach a dead vector.
    ~PrintedLines() { platform::system::setConsoleSink(nullptr); }
    PrintedLines(const PrintedLines&) = delete;
    PrintedLines& operator=(const PrintedLines&) = delete;

    const std::vector<std::string>& lines() const { return lines_; }

private:
    std::vector<std::string> lines_;
};

}  // namespace tandrell::shell::testkit
