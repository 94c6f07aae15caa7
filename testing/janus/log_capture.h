#pragma once

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

namespace tandrell::testkit {

// Records every Qt log line of the test run (and still prints it), so tests can look at the
// wire trace and the run's end can check that no token or pin ever reached a log line.
// JanusGateway registers its token and admin secret by itself; tests add their pins.
class LogCapture {
public:
    static void install();  // once per process; later calls do nothing
    static QStringList lines();
    static qsizetype size();
    static QStringList linesSince(qsizetype from);  // from: an earlier size()
    static void watchSecret(const QString& secret);
    static QStringList watchedSecrets();
    static QStringList linesWithSecrets();
};

// A test environment that installs the capture and, at the end of the run, fails for every
// log line that holds a watched secret:
//     const auto* kNoSecrets = ::testing::AddGlobalTestEnvironment(new NoSecretsInLogs);
class NoSecretsInLogs : public ::testing::Environment {
public:
    void SetUp() override;
    void TearDown() override;
};

}  // namespace tandrell::testkit
