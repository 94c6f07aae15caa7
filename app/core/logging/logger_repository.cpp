/*
 * Turns each log call into a record, formats it as coloured text and hands it to a sink. The
 * public calls meet in write, which drops levels below the threshold, takes the time from the
 * clock and passes the text on. A logger holds just its sink and its clock; setSink and setClock
 * swap them without a lock, so they must not run while another thread logs.
 */
#include "core/logging/logger_repository.h"

#include <cstdio>
#include <utility>

#include "core/util/date_time.h"

namespace tandrell::core {
namespace {

constexpr std::string_view kEscape = "\x1b";

// This is the part of the terminal sequence after the escape byte, which formatLine puts in front.
// Shout and severe share red and differ by symbol and level name.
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

// The newline joins the text first, so that one fwrite carries both and output of another thread
// cannot land between them. The flush brings the line out at once even when the output is a pipe
// or a file, which the C library would otherwise buffer.
void writeToStandardOutput(std::string_view line) {
    std::string text(line);
    text += '\n';
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

}  // namespace

// logText picks this up for a DebugLevel passed as the message itself.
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

// The local static is initialised once even when several threads make the first call together.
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

// Takes the error text from what(); an exception carries no stack trace here, so that part stays
// out of the record.
void LoggerRepository::error(std::string_view message, const std::exception& error,
                             std::optional<std::string_view> tag) {
    write(LogLevel::severe, format(message, tag), std::string(error.what()), std::nullopt);
}

// Handing back the previous sink lets a caller put it in again later.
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
    // The 3 extra bytes are the two brackets and the space: "Tray" and "Ready" make "[Tray]
    // Ready", 4 + 5 + 3 = 12. An empty tag still prints "[] ", since only a missing one is
    // skipped.
    text.reserve(tag->size() + message.size() + 3);
    text.append("[").append(*tag).append("] ").append(message);
    return text;
}

// Line breaks in the message, error or stack trace are kept, so one record can span several output
// lines. The colour reset has to come last: earlier, the error and trace would lose the colour;
// left out, it would run on into later output.
std::string LoggerRepository::formatLine(const LogRecord& record) {
    std::string line;
    line.append(kEscape).append(colourCode(record.level));
    line.append(symbol(record.level));
    // A clock finer than microseconds loses the rest here. The time is printed in the local zone
    // without a suffix, so 10:00 UTC reads 15:30 in Asia/Kolkata.
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(record.time.time_since_epoch());
    line.append(" [")
        .append(DateTime::fromMicrosecondsSinceEpoch(micros.count(), false).toIso8601())
        .append("] [");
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

// The three results lie below the INFO threshold, which is why debug returns before it builds any
// text.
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
    // The debug template makes the same check earlier to save the formatting; this one covers the
    // other callers.
    if (!isPrinted(level)) {
        return;
    }
    // The clock, the formatting and the sink run inside this block because the method is noexcept:
    // an exception leaving it would end the program.
    try {
        LogRecord record{level,
                         std::move(message),
                         std::string(kChannelName),
                         clock_ ? clock_() : std::chrono::system_clock::now(),
                         std::move(error),
                         std::move(stackTrace)};
        const std::string line = formatLine(record);
        // Calling an empty std::function throws, and the catch below would then swallow the
        // record, so emptiness is tested first, as for the clock.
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
