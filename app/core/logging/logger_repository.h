#pragma once

#include <chrono>
#include <concepts>
#include <exception>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>

namespace tandrell::core {

// Detail level of a debug record; none of them reaches the output (the threshold is INFO).
enum class DebugLevel { fine, finer, finest };

std::string toString(DebugLevel level);

// The levels of the logging channel with their numeric values.
enum class LogLevel : int {
    finest = 300,
    finer = 400,
    fine = 500,
    info = 800,
    warning = 900,
    severe = 1000,
    shout = 1200,
};

std::string_view levelName(LogLevel level);

struct LogRecord {
    LogLevel level = LogLevel::info;
    std::string message;
    std::string loggerName;
    std::chrono::system_clock::time_point time;
    std::optional<std::string> error;
    std::optional<std::string> stackTrace;
};

// What `error` attaches to a record: the error's and the stack trace's text forms, and a tag.
struct LogErrorDetails {
    std::optional<std::string> error;
    std::optional<std::string> stackTrace;
    std::optional<std::string> tag;
};

// The text form of any value a caller hands to the logger.
template <class T>
std::string logText(const T& value) {
    if constexpr (std::is_convertible_v<const T&, std::string_view>) {
        return std::string(std::string_view(value));
    } else if constexpr (std::is_base_of_v<std::exception, T>) {
        return value.what();
    } else if constexpr (requires {
                             { value.toString() } -> std::convertible_to<std::string>;
                         }) {
        return value.toString();
    } else if constexpr (requires {
                             { toString(value) } -> std::convertible_to<std::string>;
                         }) {
        return toString(value);
    } else {
        std::ostringstream out;
        out << value;
        return out.str();
    }
}

// The one logger of the application: one channel "tandrell", threshold INFO, one coloured line per record.
class LoggerRepository {
public:
    using LineSink = std::function<void(std::string_view line)>;
    using Clock = std::function<std::chrono::system_clock::time_point()>;

    static constexpr std::string_view kChannelName = "tandrell";
    static constexpr LogLevel kThreshold = LogLevel::info;

    // The process-wide instance, created on first use and never destroyed.
    static LoggerRepository& instance();

    // An empty sink writes to the standard output; an empty clock reads the system clock.
    explicit LoggerRepository(LineSink sink = {}, Clock clock = {});

    template <class T>
    void debug(const T& message, DebugLevel level = DebugLevel::finest,
               std::optional<std::string_view> tag = std::nullopt) {
        const LogLevel logLevel = toLogLevel(level);
        if (!isPrinted(logLevel)) {
            return;
        }
        write(logLevel, format(logText(message), tag), std::nullopt, std::nullopt);
    }
    void info(std::string_view message, std::optional<std::string_view> tag = std::nullopt);
    void warning(std::string_view message);
    void error(std::string_view message, const LogErrorDetails& details = {});
    void error(std::string_view message, const std::exception& error,
               std::optional<std::string_view> tag = std::nullopt);

    // Replaces the line writer (tests read the lines); returns the previous one.
    LineSink setSink(LineSink sink);
    Clock setClock(Clock clock);

    static bool isPrinted(LogLevel level) { return static_cast<int>(level) >= static_cast<int>(kThreshold); }
    static std::string format(std::string_view message, std::optional<std::string_view> tag);
    static std::string formatLine(const LogRecord& record);

private:
    static LogLevel toLogLevel(DebugLevel level);
    void write(LogLevel level, std::string message, std::optional<std::string> error,
               std::optional<std::string> stackTrace) noexcept;

    LineSink sink_;
    Clock clock_;
};

}  // namespace tandrell::core
