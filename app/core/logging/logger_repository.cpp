#include "core/logging/logger_repository.h"

#include <cstdio>
#include <ctime>
#include <utility>

namespace tandrell::core {
namespace {

constexpr std::string_view kEscape = "\x1b";

std::string_view colourCode(LogLevel level) {
    switch (level) {
        case LogLevel::shout:
        case LogLevel::severe:
            return "[31m";
        case LogLevel::warning:
            return "[33m";
        case LogLevel::info:
            return "[36m";
        case LogLevel::fine:
            return "[32m";
        case LogLevel::finer:
            return "[90m";
        case LogLevel::finest:
            return "[37m";
    }
    return "[0m";
}

std::string_view symbol(LogLevel level) {
    switch (level) {
        case LogLevel::shout:
            return "\U0001F6A8";
        case LogLevel::severe:
            return "\u274C";
        case LogLevel::warning:
            return "\u26A0\uFE0F";
        case LogLevel::info:
            return "\u2139\uFE0F";
        case LogLevel::fine:
            return "\U0001F41E";
        case LogLevel::finer:
        case LogLevel::finest:
            return "\U0001F50D";
    }
    return "";
}

// Local wall-clock time with milliseconds, and microseconds only when they are not zero.
std::string localIsoTime(std::chrono::system_clock::time_point time) {
    using namespace std::chrono;
    const auto micros = duration_cast<microseconds>(time.time_since_epoch()).count();
    long long seconds = micros / 1'000'000;
    long long fraction = micros % 1'000'000;
    if (fraction < 0) {
        fraction += 1'000'000;
        --seconds;
    }
    const std::time_t whole = static_cast<std::time_t>(seconds);
    std::tm local{};
    localtime_r(&whole, &local);
    char text[48];
    const int length = std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03lld",
                                     local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                                     local.tm_min, local.tm_sec, fraction / 1000);
    std::string result(text, static_cast<size_t>(length));
    if (fraction % 1000 != 0) {
        std::snprintf(text, sizeof text, "%03lld", fraction % 1000);
        result += text;
    }
    return result;
}

void writeToStandardOutput(std::string_view line) {
    std::string text(line);
    text += '\n';
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

}  // namespace

std::string toString(DebugLevel level) {
    switch (level) {
        case DebugLevel::fine:
            return "DebugLevel.fine";
        case DebugLevel::finer:
            return "DebugLevel.finer";
        case DebugLevel::finest:
            return "DebugLevel.finest";
    }
    return "DebugLevel.finest";
}

std::string_view levelName(LogLevel level) {
    switch (level) {
        case LogLevel::finest:
            return "FINEST";
        case LogLevel::finer:
            return "FINER";
        case LogLevel::fine:
            return "FINE";
        case LogLevel::info:
            return "INFO";
        case LogLevel::warning:
            return "WARNING";
        case LogLevel::severe:
            return "SEVERE";
        case LogLevel::shout:
            return "SHOUT";
    }
    return "";
}

LoggerRepository& LoggerRepository::instance() {
    // Never destroyed: records written while other statics go away must still work.
    static LoggerRepository* const logger = new LoggerRepository();
    return *logger;
}

LoggerRepository::LoggerRepository(LineSink sink, Clock clock)
    : sink_(std::move(sink)), clock_(std::move(clock)) {}

void LoggerRepository::info(std::string_view message, std::optional<std::string_view> tag) {
    write(LogLevel::info, format(message, tag), std::nullopt, std::nullopt);
}

void LoggerRepository::warning(std::string_view message) {
    write(LogLevel::warning, std::string(message), std::nullopt, std::nullopt);
}

void LoggerRepository::error(std::string_view message, const LogErrorDetails& details) {
    write(LogLevel::severe, format(message, details.tag), details.error, details.stackTrace);
}

void LoggerRepository::error(std::string_view message, const std::exception& error,
                             std::optional<std::string_view> tag) {
    write(LogLevel::severe, format(message, tag), std::string(error.what()), std::nullopt);
}

LoggerRepository::LineSink LoggerRepository::setSink(LineSink sink) {
    return std::exchange(sink_, std::move(sink));
}

LoggerRepository::Clock LoggerRepository::setClock(Clock clock) {
    return std::exchange(clock_, std::move(clock));
}

std::string LoggerRepository::format(std::string_view message, std::optional<std::string_view> tag) {
    if (!tag) {
        return std::string(message);
    }
    std::string text;
    text.reserve(tag->size() + message.size() + 3);
    text.append("[").append(*tag).append("] ").append(message);
    return text;
}

std::string LoggerRepository::formatLine(const LogRecord& record) {
    std::string line;
    line.append(kEscape).append(colourCode(record.level));
    line.append(symbol(record.level));
    line.append(" [").append(localIsoTime(record.time)).append("] [");
    line.append(record.loggerName).append("] ");
    line.append(levelName(record.level)).append(": ");
    line.append(record.message);
    if (record.error) {
        line.append("\nError: ").append(*record.error);
    }
    if (record.stackTrace) {
        line.append("\nStackTrace:\n").append(*record.stackTrace);
    }
    line.append(kEscape).append("[0m");
    return line;
}

LogLevel LoggerRepository::toLogLevel(DebugLevel level) {
    switch (level) {
        case DebugLevel::fine:
            return LogLevel::fine;
        case DebugLevel::finer:
            return LogLevel::finer;
        case DebugLevel::finest:
            return LogLevel::finest;
    }
    return LogLevel::finest;
}

void LoggerRepository::write(LogLevel level, std::string message, std::optional<std::string> error,
                             std::optional<std::string> stackTrace) noexcept {
    if (!isPrinted(level)) {
        return;
    }
    try {
        LogRecord record{level,
                         std::move(message),
                         std::string(kChannelName),
                         clock_ ? clock_() : std::chrono::system_clock::now(),
                         std::move(error),
                         std::move(stackTrace)};
        const std::string line = formatLine(record);
        if (sink_) {
            sink_(line);
        } else {
            writeToStandardOutput(line);
        }
    } catch (...) {
        // Logging never fails its caller.
    }
}

}  // namespace tandrell::core
