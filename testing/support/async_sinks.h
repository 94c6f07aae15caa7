#pragma once

#include "platform/async/async_log.h"
#include "platform/async/completion.h"

#include <QCoro/QCoroTask>

#include <string>
#include <utility>
#include <vector>

namespace tandrell::testkit {

// Captures what the asynchronous toolkit reports (failures of detached tasks, dropped late results) for the
// length of a test, and lets a test wait for a debug line instead of sleeping. Needs platform_async.
class SinkCapture {
public:
    SinkCapture() {
        previousFailure_ =
            platform::async::setFailureSink([this](std::string_view label, std::string_view error) {
                failures.push_back(std::string(label) + ": " + std::string(error));
            });
        previousDebug_ = platform::async::setDebugSink([this](std::string_view line) {
            debug.emplace_back(line);
            for (auto& [text, seen] : expected_) {
                if (line.find(text) != std::string_view::npos) {
                    seen.succeed();
                }
            }
        });
    }
    ~SinkCapture() {
        platform::async::setFailureSink(std::move(previousFailure_));
        platform::async::setDebugSink(std::move(previousDebug_));
    }
    SinkCapture(const SinkCapture&) = delete;
    SinkCapture& operator=(const SinkCapture&) = delete;

    // Resumes once a debug line containing `text` was written (at once when one was already).
    QCoro::Task<void> debugLineWith(std::string text) {
        platform::async::Completion<void> seen;
        for (const auto& line : debug) {
            if (line.find(text) != std::string::npos) {
                seen.succeed();
            }
        }
        expected_.emplace_back(std::move(text), seen);
        return seen.wait();
    }
    bool sawDebug(const std::string& text) const {
        for (const auto& line : debug) {
            if (line.find(text) != std::string::npos) {
                return true;
            }
        }
        return false;
    }

    std::vector<std::string> failures;
    std::vector<std::string> debug;

private:
    platform::async::FailureSink previousFailure_;
    platform::async::DebugSink previousDebug_;
    std::vector<std::pair<std::string, platform::async::Completion<void>>> expected_;
};

}  // namespace tandrell::testkit
