#include "testing/support/private_session_bus.h"

#include <QDBusConnection>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

namespace tandrell::testkit {
namespace {

// Only stops a broken launcher from hanging the test: the run ends as soon as the probe has told.
constexpr int kRunDeadlineMs = 120000;
// A display nobody serves: nothing of the run may need one, and nothing can autolaunch a bus on it.
const QString kDisplay = QStringLiteral(":4242");

struct LaunchedRun {
    std::map<std::string, std::string> told;  // the probe's "probe NAME=VALUE" lines
    std::string said;                         // everything on the launcher's output
    int exitCode = -1;

    std::string value(const std::string& name) const {
        const auto found = told.find(name);
        return found == told.end() ? std::string() : found->second;
    }
};

bool answers(const QString& address) {
    const QString name = QStringLiteral("tandrell-demo-test-check");
    const bool connected = QDBusConnection::connectToBus(address, name).isConnected();
    QDBusConnection::disconnectFromBus(name);
    return connected;
}

class DemoSessionTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(folders_.isValid()); }

    QString folder(const char* name) const { return folders_.filePath(QString::fromLatin1(name)); }

    // The launcher with the probe as its program, in an environment with the given session bus address.
    LaunchedRun launch(const std::optional<QString>& busAddress) const {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        if (busAddress) {
            environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), *busAddress);
        }
        environment.insert(QStringLiteral("HOME"), folder("home"));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), folder("data"));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), folder("config"));
        environment.insert(QStringLiteral("DISPLAY"), kDisplay);
        QProcess launcher;
        launcher.setProcessEnvironment(environment);
        launcher.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        launcher.start(QStringLiteral(TANDRELL_DEMO_PROGRAM),
                       {QStringLiteral("--account"), QStringLiteral("probe@example.test:probe-password"),
                        QStringLiteral("--env-file"), folder(".env"), QStringLiteral("--"),
                        QStringLiteral(TANDRELL_SESSION_PROBE)});
        LaunchedRun run;
        if (!launcher.waitForFinished(kRunDeadlineMs)) {
            launcher.kill();
            launcher.waitForFinished();
        }
        run.exitCode = launcher.exitStatus() == QProcess::NormalExit ? launcher.exitCode() : -1;
        const QString said = QString::fromUtf8(launcher.readAllStandardOutput());
        run.said = said.toStdString();
        for (const QString& line : said.split(QLatin1Char('\n'))) {
            if (line.startsWith(QStringLiteral("probe "))) {
                const QString pair = line.mid(6);
                run.told[pair.section(QLatin1Char('='), 0, 0).toStdString()] =
                    pair.section(QLatin1Char('='), 1).toStdString();
            }
        }
        return run;
    }

    // The program runs in the user's own folders and on the user's display, whatever bus it gets.
    void expectTheUsersFolders(const LaunchedRun& run) const {
        EXPECT_EQ(run.value("HOME"), folder("home").toStdString());
        EXPECT_EQ(run.value("XDG_DATA_HOME"), folder("data").toStdString());
        EXPECT_EQ(run.value("XDG_CONFIG_HOME"), folder("config").toStdString());
        EXPECT_EQ(run.value("DISPLAY"), kDisplay.toStdString());
    }

    QTemporaryDir folders_;
};

// No session bus, or an address nobody answers on: the program gets a bus of the run's own on which its
// secure store keeps a value without asking anyone, and the bus goes away with the run.
TEST_F(DemoSessionTest, WithoutABusThatAnswersTheProgramGetsOneWithAnUnlockedKeyring) {
    const struct {
        const char* name;
        std::optional<QString> address;
    } cases[] = {
        {"no address", std::nullopt},
        {"nobody listens", QStringLiteral("unix:path=%1").arg(folder("nobody-listens"))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const LaunchedRun run = launch(c.address);
        ASSERT_EQ(run.exitCode, 0) << run.said;
        const std::string given = run.value("DBUS_SESSION_BUS_ADDRESS");
        EXPECT_FALSE(given.empty()) << run.said;
        EXPECT_NE(given, c.address.value_or(QString()).toStdString());
        EXPECT_EQ(run.value("store"), "kept") << run.said;
        EXPECT_NE(run.said.find("Session bus: none answered, so this run has its own"), std::string::npos)
            << run.said;
        expectTheUsersFolders(run);
        EXPECT_FALSE(given.empty() || answers(QString::fromStdString(given))) << "the run's bus outlived it";
    }
}

// A bus that answers is the desktop's: the program gets that very bus, with nothing added to it (this one
// offers no Secret Service, and the launcher starts no keyring there).
TEST_F(DemoSessionTest, ABusThatAnswersIsPassedThrough) {
    const PrivateSessionBus desktop(PrivateSessionBus::Mode::busOnly, PrivateSessionBus::Folders::kept);
    ASSERT_TRUE(desktop.failure().isEmpty()) << desktop.failure().toStdString();
    const LaunchedRun run = launch(desktop.address());
    ASSERT_EQ(run.exitCode, 0) << run.said;
    EXPECT_EQ(run.value("DBUS_SESSION_BUS_ADDRESS"), desktop.address().toStdString());
    EXPECT_NE(run.value("store"), "kept") << run.said;
    EXPECT_NE(run.said.find("Session bus: the desktop's"), std::string::npos) << run.said;
    expectTheUsersFolders(run);
}

}  // namespace
}  // namespace tandrell::testkit
