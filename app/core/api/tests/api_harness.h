#pragma once

#include "api_server.h"
#include "blocking_wait.h"
#include "core/api/auth_repository.h"
#include "core/api/dio_client.h"
#include "testing/support/scripted_reachability.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <functional>
#include <string>
#include <vector>

namespace tandrell::core::testing {

using ScriptedReachability = tandrell::testing::ScriptedReachability;

// The session side of the four hooks, kept in memory.
struct TestSession {
    std::optional<std::string> accessToken;
    std::optional<std::string> refreshToken;
    int rotations = 0;
    int accessRotations = 0;
    bool rotationThrows = false;
};

// A real client stack (DioClient, error step, AuthRepository) against the in-process API double.
class ApiHarness : public ::testing::Test {
protected:
    ApiHarness()
        : logger([this](std::string_view line) { lines.emplace_back(line); }),
          reachability(std::make_shared<ScriptedReachability>()),
          hooks(std::make_shared<SessionHooks>()),
          client(logger, std::make_shared<ConnectivityService>(*reachability), hooks),
          repository(client, logger) {
        hooks->accessTokenProvider = [this] {
            return session.accessToken;
        };
        hooks->refreshTokenProvider = [this] {
            return session.refreshToken;
        };
        hooks->onTokensRotated = [this](std::string access, std::string refresh) -> QCoro::Task<> {
            ++session.rotations;
            if (session.rotationThrows) {
                throw std::runtime_error("store unavailable");
            }
            session.accessToken = access;
            session.refreshToken = refresh;
            co_return;
        };
        hooks->onAccessTokenRotated = [this]() -> QCoro::Task<> {
            ++session.accessRotations;
            co_return;
        };
    }

    void SetUp() override {
        ASSERT_NE(server.start(), 0);
        client.updateBaseUrl(server.baseUrl());
        lines.clear();
    }

    // Signs a fresh account in at the double and hands its tokens to the session.
    int signIn(const QString& email = QStringLiteral("ann@example.test")) {
        const int id = server.store().addAccount(email, QStringLiteral("pw"), QStringLiteral("Ann"));
        const auto tokens = server.store().issueTokens(id);
        session.accessToken = tokens.accessToken.toStdString();
        session.refreshToken = tokens.refreshToken.toStdString();
        return id;
    }

    template <class T>
    T run(QCoro::Task<T> task) {
        return tandrell::testing::waitForTask(std::move(task));
    }

    // The failure of a task that must fail.
    template <class T>
    std::exception_ptr failureOf(QCoro::Task<T> task) {
        try {
            run(std::move(task));
        } catch (...) {
            return std::current_exception();
        }
        ADD_FAILURE() << "the call succeeded";
        return std::make_exception_ptr(std::logic_error("the call succeeded"));
    }

    // Spins the event loop until the condition holds (generous deadline, no fixed sleep).
    static bool waitUntil(const std::function<bool()>& condition) {
        QDeadlineTimer deadline(10'000);
        while (!condition()) {
            if (deadline.hasExpired()) {
                return false;
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
        }
        return true;
    }

    void answer(const QString& path, tandrell::testing::ApiReply reply, int times = 1) {
        tandrell::testing::ScriptedFailure script;
        script.reply = std::move(reply);
        script.times = times;
        server.script(path, script);
    }

    std::vector<std::string> lines;
    LoggerRepository logger;
    std::shared_ptr<ScriptedReachability> reachability;
    std::shared_ptr<SessionHooks> hooks;
    TestSession session;
    tandrell::testing::ApiServer server;
    DioClient client;
    AuthRepository repository;
};

}  // namespace tandrell::core::testing
