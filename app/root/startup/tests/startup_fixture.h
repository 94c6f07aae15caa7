/*
 * Diverts console and logger lines into two vectors for the start-up tests, and empties the shared
 * entries of Vars around a test. The constructor keeps the former sinks and the destructor puts
 * them back, so a test leaves the process-wide sinks as it found them.
 */
#pragma once

#include "core/logging/logger_repository.h"
#include "platform/state/hydrated_storage_registry.h"
#include "platform/system/console_line.h"
#include "root/startup/vars.h"
#include "testing/support/wait_for.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QDeadlineTimer>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace tandrell::shell::testkit {

// Captures printed lines and logger lines; every test starts without entries and without a store.
class StartupFixture : public ::testing::Test {
protected:
    StartupFixture() {
        previousConsole =
            platform::system::setConsoleSink([this](std::string_view line) { printed.emplace_back(line); });
        previousLog = core::LoggerRepository::instance().setSink(
            [this](std::string_view line) { logged.emplace_back(line); });
        Vars::resetForTesting();
        platform::state::HydratedStorageRegistry::install(nullptr);
    }
    // The entries go first, while both sinks still point at this fixture, so lines printed during
    // their destruction are captured too. The sinks hold this and have to be replaced in this
    // body, before the vectors they write to are destroyed.
    ~StartupFixture() override {
        Vars::resetForTesting();
        Vars::setCreationObserver({});
        platform::state::HydratedStorageRegistry::install(nullptr);
        platform::system::setConsoleSink(previousConsole);
        core::LoggerRepository::instance().setSink(previousLog);
    }

    static bool contains(const std::vector<std::string>& lines, const std::string& fragment) {
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string& l) { return l.find(fragment) != std::string::npos; });
    }
    // Index of the first line holding the fragment, or -1.
    static int indexOf(const std::vector<std::string>& lines, const std::string& fragment) {
        // With the lines "ab" and "cd", the fragment "d" gives 1. An empty fragment gives 0 as
        // soon as there is a line.
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (lines[i].find(fragment) != std::string::npos) {
                return int(i);
            }
        }
        return -1;
    }
    static bool waitUntil(const std::function<bool()>& condition) {
        return tandrell::testkit::waitUntil(condition);
    }

    std::vector<std::string> printed;
    std::vector<std::string> logged;
    platform::system::ConsoleSink previousConsole;
    core::LoggerRepository::LineSink previousLog;
};

}  // namespace tandrell::shell::testkit
