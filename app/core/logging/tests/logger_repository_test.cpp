/*
 * Compares the logger's output with complete expected lines, escape codes included. The fixture
 * gives its logger a sink that collects lines and a clock that stands still at kMoment, and it
 * sets the time zone to UTC because lines show local time. Tests of levels and times call
 * formatLine directly, and the last two work without the fixture.
 */
#include "core/logging/logger_repository.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace tandrell::core {
namespace {

using namespace std::chrono;

// 2024-03-01T10:00:00.123 UTC
const system_clock::time_point kMoment = system_clock::time_point(seconds(1709287200) + milliseconds(123));

class LoggerTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* old = std::getenv("TZ");
        // The value is copied because the setenv below may invalidate the pointer from getenv. A
        // missing variable is kept apart from an empty one, so that TearDown can unset it again.
        oldTz_ = old ? std::optional<std::string>(old) : std::nullopt;
        setenv("TZ", "UTC", 1);
        // The C library keeps its zone data until tzset reads the variable anew, so each change of
        // TZ is followed by this call.
        tzset();
    }
    void TearDown() override {
        if (oldTz_) {
            setenv("TZ", oldTz_->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }

    // The sink reaches lines_ through this only when a test logs. By then lines_ is constructed,
    // although it is declared after the logger.
    LoggerRepository logger_{[this](std::string_view line) { lines_.emplace_back(line); },
                             [] {
                                 return kMoment;
                             }};
    std::vector<std::string> lines_;

private:
    std::optional<std::string> oldTz_;
};

TEST_F(LoggerTest, PrintsGoldenLines) {
    struct Case {
        // Each case stores its call, so that one loop can run different methods and overloads.
        std::function<void(LoggerRepository&)> call;
        std::string line;
    };
    // The cases cover the optional parts alone and together, in their fixed order: tag, message,
    // error, stack trace. warning has no tag parameter, so that case writes its tag into the
    // message. The last case shows that a line break in a message is not escaped.
    const std::vector<Case> cases = {
        {[](auto& l) { l.info("Ready"); },
         "\x1b[36m\u2139\uFE0F [2024-03-01T10:00:00.123] [tandrell] INFO: Ready\x1b[0m"},
        {[](auto& l) { l.info("Ready", "Tray"); },
         "\x1b[36m\u2139\uFE0F [2024-03-01T10:00:00.123] [tandrell] INFO: [Tray] Ready\x1b[0m"},
        {[](auto& l) { l.warning("[DioClient] slow"); },
         "\x1b[33m\u26A0\uFE0F [2024-03-01T10:00:00.123] [tandrell] WARNING: [DioClient] slow\x1b[0m"},
        {[](auto& l) { l.error("Failed"); },
         "\x1b[31m\u274C [2024-03-01T10:00:00.123] [tandrell] SEVERE: Failed\x1b[0m"},
        {[](auto& l) { l.error("Failed", {.error = "boom"}); },
         "\x1b[31m\u274C [2024-03-01T10:00:00.123] [tandrell] SEVERE: Failed\nError: boom\x1b[0m"},
        {[](auto& l) { l.error("Failed", {.stackTrace = "#0 main\n#1 start"}); },
         "\x1b[31m\u274C [2024-03-01T10:00:00.123] [tandrell] SEVERE: Failed\nStackTrace:\n#0 main\n#1 "
         "start\x1b[0m"},
        {[](auto& l) { l.error("Failed", {.error = "boom", .stackTrace = "#0 main", .tag = "Chat"}); },
         "\x1b[31m\u274C [2024-03-01T10:00:00.123] [tandrell] SEVERE: [Chat] Failed\nError: "
         "boom\nStackTrace:\n#0 "
         "main\x1b[0m"},
        {[](auto& l) { l.error("Failed", std::runtime_error("disk full"), "Store"); },
         "\x1b[31m\u274C [2024-03-01T10:00:00.123] [tandrell] SEVERE: [Store] Failed\nError: disk "
         "full\x1b[0m"},
        {[](auto& l) { l.info("two\nlines"); },
         "\x1b[36m\u2139\uFE0F [2024-03-01T10:00:00.123] [tandrell] INFO: two\nlines\x1b[0m"},
    };
    for (const auto& c : cases) {
        // Emptying the list makes the count below apply to this call alone.
        lines_.clear();
        c.call(logger_);
        // The check has to stop the test, because the next line reads the first element.
        ASSERT_EQ(lines_.size(), 1u);
        EXPECT_EQ(lines_[0], c.line);
    }
}

TEST_F(LoggerTest, DebugRecordsAreNeverPrinted) {
    for (auto level : {DebugLevel::fine, DebugLevel::finer, DebugLevel::finest}) {
        logger_.debug("hidden", level);
        logger_.debug("hidden", level, "Tag");
    }
    // A size_t has no toString, so this also makes the compiler build the stream branch of
    // logText, though the record is dropped before it would run.
    logger_.debug(std::map<int, int>{}.size());
    EXPECT_TRUE(lines_.empty());
}

TEST_F(LoggerTest, DebugDoesNotFormatTheDroppedMessage) {
    // The counter is a pointer because toString is const and still has to report its calls to the
    // test.
    struct Expensive {
        int* calls;
        std::string toString() const {
            ++*calls;
            return "x";
        }
    };
    int calls = 0;
    // The default level finest is 300, below the 800 of info, so debug returns before it calls
    // logText.
    logger_.debug(Expensive{&calls});
    EXPECT_EQ(calls, 0);
}

TEST_F(LoggerTest, FormatsEveryLevel) {
    struct Case {
        LogLevel level;
        std::string prefix;
        std::string name;
    };
    const std::vector<Case> cases = {
        {LogLevel::shout, "\x1b[31m\U0001F6A8", "SHOUT"},
        {LogLevel::severe, "\x1b[31m\u274C", "SEVERE"},
        {LogLevel::warning, "\x1b[33m\u26A0\uFE0F", "WARNING"},
        {LogLevel::info, "\x1b[36m\u2139\uFE0F", "INFO"},
        {LogLevel::fine, "\x1b[32m\U0001F41E", "FINE"},
        {LogLevel::finer, "\x1b[90m\U0001F50D", "FINER"},
        {LogLevel::finest, "\x1b[37m\U0001F50D", "FINEST"},
    };
    for (const auto& c : cases) {
        // The record is built by hand because write would drop fine, finer and finest before
        // formatting them.
        const LogRecord record{c.level, "m", "tandrell", kMoment, std::nullopt, std::nullopt};
        EXPECT_EQ(LoggerRepository::formatLine(record),
                  c.prefix + " [2024-03-01T10:00:00.123] [tandrell] " + c.name + ": m\x1b[0m");
    }
}

TEST_F(LoggerTest, TimeIsLocalWithMicrosecondsOnlyWhenNotZero) {
    struct Case {
        const char* tz;
        system_clock::time_point time;
        std::string text;
    };
    // The milliseconds always show, even as ".000", while 45 further microseconds lengthen ".123"
    // to ".123045". The last case lies one microsecond before the epoch and must borrow from the
    // second, giving 23:59:59.999999 of the day before.
    const std::vector<Case> cases = {
        {"UTC", kMoment, "2024-03-01T10:00:00.123"},
        {"UTC", kMoment + microseconds(45), "2024-03-01T10:00:00.123045"},
        {"UTC", system_clock::time_point(seconds(1709287200)), "2024-03-01T10:00:00.000"},
        {"Asia/Kolkata", kMoment, "2024-03-01T15:30:00.123"},
        {"UTC", system_clock::time_point(microseconds(-1)), "1969-12-31T23:59:59.999999"},
    };
    for (const auto& c : cases) {
        // The zone set here needs no reset in the loop, as TearDown restores the earlier one even
        // after a failed check.
        setenv("TZ", c.tz, 1);
        tzset();
        const LogRecord record{LogLevel::info, "m", "tandrell", c.time, std::nullopt, std::nullopt};
        const std::string line = LoggerRepository::formatLine(record);
        // The brackets are part of the search, so ".123" cannot pass for a line that shows
        // ".123045".
        EXPECT_NE(line.find(" [" + c.text + "] "), std::string::npos) << line;
    }
}

TEST_F(LoggerTest, NonTextMessagesUseTheirTextForm) {
    struct Model {
        std::string toString() const { return "Model(a: 1)"; }
    };
    // The four values take different branches of logText: a toString member, the output stream, a
    // free toString function and what().
    EXPECT_EQ(logText(Model{}), "Model(a: 1)");
    EXPECT_EQ(logText(42), "42");
    EXPECT_EQ(logText(DebugLevel::finer), "DebugLevel.finer");
    EXPECT_EQ(logText(std::runtime_error("bad")), "bad");
}

TEST(LoggerInstanceTest, IsOneSharedInstance) {
    EXPECT_EQ(&LoggerRepository::instance(), &LoggerRepository::instance());
}

TEST(LoggerInstanceTest, FailingSinkDoesNotReachTheCaller) {
    // The exception is thrown inside the noexcept write. Should the catch there go missing, the
    // program would end instead of reporting a failed expectation.
    LoggerRepository logger([](std::string_view) { throw std::runtime_error("sink down"); });
    EXPECT_NO_THROW(logger.info("x"));
}

}  // namespace
}  // namespace tandrell::core
