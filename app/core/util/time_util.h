#pragma once

#include <chrono>
#include <stdexcept>
#include <string>

namespace tandrell::core {

class TimerNotStartedException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Named stopwatches shared by the whole process; `stop` logs how long the operation took at debug level.
class TimeUtil {
public:
    static void start(const std::string& label);
    // Throws TimerNotStartedException when no stopwatch runs under the label.
    static std::chrono::microseconds stop(const std::string& label);
};

}  // namespace tandrell::core
