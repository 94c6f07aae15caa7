#pragma once

#include "testing/support/api_stack.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace tandrell::core::testkit {

using ScriptedReachability = tandrell::testkit::ScriptedReachability;

// The session side of the four hooks, kept in memory.
struct TestSession {
    std::optional<std::string> accessToken;
    std::optional<std::string> refreshToken;
    int rotations = 0;
    int accessRotations = 0;
    bool rotationThrows = false;
};

// The shared API stack (testing/support/api_stack.h) with the session side of the hooks kept in memory.
class ApiHarness : public ::testing::Test, protected tandrell::testkit::ApiStack {
protected:
    ApiHarness() {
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
        ASSERT_TRUE(startServer());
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

    TestSession session;
};

}  // namespace tandrell::core::testkit
