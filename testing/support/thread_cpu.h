#pragma once

// The CPU time of this process's threads, by thread name, for benchmarks that show where the time goes
// (Linux: read from /proc/self/task; empty elsewhere).

#include <QDir>
#include <QString>

#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#if defined(__linux__)
#include <unistd.h>
#endif

namespace tandrell::testkit {

// Each live thread's name (as the kernel keeps it, at most 15 characters) and its user and system CPU
// seconds so far; threads that ended are missing.
inline std::vector<std::pair<std::string, double>> threadCpuSeconds() {
    std::vector<std::pair<std::string, double>> threads;
#if defined(__linux__)
    const double tick = double(sysconf(_SC_CLK_TCK));
    for (const QString& task :
         QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        std::ifstream stat("/proc/self/task/" + task.toStdString() + "/stat");
        std::string line;
        std::getline(stat, line);
        const auto open = line.find('(');
        const auto close = line.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close + 2 > line.size()) {
            continue;
        }
        // After the name: the state (field 3), then fields 4 on; utime and stime are fields 14 and 15.
        std::istringstream fields(line.substr(close + 2));
        std::string field;
        double seconds = 0;
        for (int i = 3; i <= 15 && fields >> field; ++i) {
            if (i == 14 || i == 15) {
                seconds += std::stod(field) / tick;
            }
        }
        threads.emplace_back(line.substr(open + 1, close - open - 1), seconds);
    }
#endif
    return threads;
}

}  // namespace tandrell::testkit
