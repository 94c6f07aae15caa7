#include "testing/demo/demo_run.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>

namespace tandrell::testkit {
namespace {

// A double that goes away while the program runs (it crashed, or something ended it) leaves a program
// that only meets refused connections: the run says so and ends, stopping the program.
TEST(DemoRunTest, TheDoubleEndingWhileTheProgramRunsEndsTheRunWithAReason) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    DemoRunOptions options;
    options.apiServer = QStringLiteral("/bin/sh");
    options.apiArguments = {QStringLiteral("-c"),
                            QStringLiteral("echo 'listening http://127.0.0.1:9'; exit 3")};
    options.envFile = dir.filePath(QStringLiteral(".env"));
    options.program = QStringLiteral("/bin/sleep");
    options.programArguments = {QStringLiteral("600")};
    DemoRun run(options);
    ::testing::internal::CaptureStdout();
    const int code = run.exec();
    const std::string said = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(code, 1);
    EXPECT_NE(said.find("The API double ended (exit code 3)"), std::string::npos) << said;
}

}  // namespace
}  // namespace tandrell::testkit
