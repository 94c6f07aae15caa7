/*
 * Checks how the program registers itself to start at login, through an XDG autostart file on
 * Linux and a run-key value on Windows. The first tests call ensureLaunchAtStartup on an entry or
 * key directly and then read back what it left, in a temporary folder and not among the user's own
 * login items. Three later ones go through the asynchronous ensureLaunchAtLoginEnabled, replacing
 * makeItem with a temporary entry or a fake. They create PrintedLines before the call, so that its
 * console output is collected, and wait for the task before looking at the results.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <condition_variable>
#include <mutex>

#include "platform/async/time_limit.h"
#include "platform/system/windows_run_key.h"
#include "platform/system/xdg_autostart_entry.h"
#include "printed_lines.h"
#include "root/window/launch_at_login.h"
#include "testing/support/wait_for.h"

namespace tandrell::shell {
namespace {

using platform::system::LoginItem;
using platform::system::LoginItemSpec;
using platform::system::WindowsRunKey;
using platform::system::XdgAutostartEntry;

QString readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QStringLiteral("<none>");
}

using testkit::PrintedLines;

TEST(XdgAutostartEntryTest, EnablingWritesOneEntryThatStartsTheProgram) {
    QTemporaryDir home;
    // This subfolder does not exist yet, so enabling the entry has to create it.
    const QString folder = home.path() + QStringLiteral("/autostart");
    XdgAutostartEntry entry(folder);
    // The space, the quote and the dollar sign exercise the Exec escaping. The whole path goes in
    // double quotes, and the quote and the dollar sign each get a backslash that is doubled again
    // in the file, so $1 is stored as \\$1.
    const QString program = QStringLiteral("/opt/my apps/tan\"drell$1");
    ensureLaunchAtStartup(entry, QStringLiteral("Tandrell"), program);

    EXPECT_EQ(readAll(folder + QStringLiteral("/Tandrell.desktop")),
              QStringLiteral("[Desktop Entry]\nType=Application\nName=Tandrell\n"
                             "Exec=\"/opt/my apps/tan\\\\\"drell\\\\$1\"\nTerminal=false\n"
                             "X-GNOME-Autostart-enabled=true\n"));
    EXPECT_TRUE(entry.isEnabled());
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 1);
}

TEST(XdgAutostartEntryTest, ASecondStartLeavesAnEnabledEntryAndRepairsADisabledOne) {
    struct Case {
        const char* name;
        QString before;
        bool rewritten;
    };
    // Exec=/x differs from the program passed below, so any rewrite changes the text and can be
    // seen by comparing the file before and after. It also shows that an XDG entry counts as
    // enabled whatever program it names.
    const QString enabled = QStringLiteral("[Desktop Entry]\nType=Application\nName=Tandrell\nExec=/x\n");
    const Case cases[] = {
        {"enabled", enabled, false},
        {"hidden", enabled + QStringLiteral("Hidden=true\n"), true},
        {"switched off", enabled + QStringLiteral("X-GNOME-Autostart-enabled=false\n"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir home;
        const QString path = home.path() + QStringLiteral("/Tandrell.desktop");
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.before.toUtf8());
        // Closing flushes the text to disk before the entry reads the same path.
        file.close();

        XdgAutostartEntry entry(home.path());
        ensureLaunchAtStartup(entry, QStringLiteral("Tandrell"), QStringLiteral("/opt/tandrell"));

        EXPECT_EQ(readAll(path) != c.before, c.rewritten);
        EXPECT_TRUE(entry.isEnabled());
        EXPECT_EQ(QDir(home.path()).entryList(QDir::Files).size(), 1);
    }
}

TEST(XdgAutostartEntryTest, TheFileNameComesFromTheNameButNeverLeavesTheFolder) {
    struct Case {
        QString appName;
        QString fileName;
    };
    // Each character outside the accepted set becomes one underscore: the two slashes of
    // "../../.bashrc" are replaced while its dots stay, and both the umlaut and the space of the
    // last name are. An empty name and a bare ".." fall back to the default name.
    const Case cases[] = {
        {QStringLiteral(""), QStringLiteral("Tandrell.desktop")},
        {QStringLiteral("Tandrell"), QStringLiteral("Tandrell.desktop")},
        {QStringLiteral("../../.bashrc"), QStringLiteral(".._.._.bashrc.desktop")},
        {QStringLiteral(".."), QStringLiteral("Tandrell.desktop")},
        {QStringLiteral("Tändrell Desk"), QStringLiteral("T_ndrell_Desk.desktop")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(XdgAutostartEntry::fileNameFor(c.appName), c.fileName) << c.appName.toStdString();
    }
    // The same fallback is checked through the whole path: an empty application name must still
    // produce a file.
    QTemporaryDir home;
    XdgAutostartEntry entry(home.path());
    ensureLaunchAtStartup(entry, QString(), QStringLiteral("/opt/tandrell"));
    EXPECT_TRUE(QFile::exists(home.path() + QStringLiteral("/Tandrell.desktop")));
}

TEST(WindowsRunKeyTest, TheValueIsNamedAfterTheAppAndHoldsTheQuotedProgram) {
    QTemporaryDir folder;
    const QString store = folder.path() + QStringLiteral("/run.ini");
    // Gives each key its own QSettings over one ini file, which stands in for the registry and
    // lets the test run on other systems.
    auto open = [&] {
        return std::make_unique<QSettings>(store, QSettings::IniFormat);
    };
    // The second round plays a second start of the program: it opens the store anew, finds the
    // value of the first round and must not add another.
    for (int start = 0; start < 2; ++start) {
        WindowsRunKey key(open());
        ensureLaunchAtStartup(key, QString(), QStringLiteral("C:/Program Files/Tandrell/tandrell.exe"));
        EXPECT_TRUE(key.isEnabled());
    }
    QSettings settings(store, QSettings::IniFormat);
    EXPECT_EQ(settings.allKeys(), QStringList{QStringLiteral("Tandrell")});
    // toNativeSeparators gives backslashes on Windows and leaves the slashes elsewhere, so the
    // expected command holds on either system.
    EXPECT_EQ(settings.value(QStringLiteral("Tandrell")).toString(),
              '"' + QDir::toNativeSeparators(QStringLiteral("C:/Program Files/Tandrell/tandrell.exe")) + '"');

    // A value left by an installation elsewhere is pointed at this program.
    settings.setValue(QStringLiteral("Tandrell"), QStringLiteral("\"D:/old/tandrell.exe\""));
    // Writes the changed value to the ini file before another QSettings opens it.
    settings.sync();
    WindowsRunKey key(open());
    // Only setup runs here, not enable, so isEnabled compares the stored command with the new
    // program. Unlike the XDG entry, a run-key value that names another path counts as disabled.
    key.setup({QStringLiteral("Tandrell"), QStringLiteral("C:/new/tandrell.exe"), {}});
    EXPECT_FALSE(key.isEnabled());
}

TEST(WindowsRunKeyTest, TheStorePackageIsRecognisedByItsFamilyNameBesideTheInstallersValue) {
    QTemporaryDir folder;
    const QString store = folder.path() + QStringLiteral("/run.ini");
    struct Case {
        bool storePackage;
        QString program;
    };
    // For the packaged program the expected value name is the part of its package folder's name
    // before the first underscore. The plain installation uses the application name, so the two
    // never compete for one value.
    const Case cases[] = {
        {false, QStringLiteral("C:/Program Files/Tandrell/tandrell.exe")},
        {true,
         QStringLiteral("C:/Program Files/WindowsApps/BrovixLTD.Tandrell_1.0.34.0_x64__k/tandrell.exe")},
    };
    for (const Case& c : cases) {
        WindowsRunKey key(std::make_unique<QSettings>(store, QSettings::IniFormat));
        ensureLaunchAtStartup(key, QStringLiteral("Tandrell"), c.program, c.storePackage);
        EXPECT_TRUE(key.isEnabled()) << c.storePackage;
    }
    QSettings settings(store, QSettings::IniFormat);
    // Both values remain after both starts: the second registration neither replaced nor removed
    // the first, and each still holds its own program's command.
    EXPECT_EQ(settings.allKeys(),
              (QStringList{QStringLiteral("BrovixLTD.Tandrell"), QStringLiteral("Tandrell")}));
    EXPECT_EQ(settings.value(QStringLiteral("Tandrell")).toString(),
              WindowsRunKey::commandFor(cases[0].program));
    EXPECT_EQ(settings.value(QStringLiteral("BrovixLTD.Tandrell")).toString(),
              WindowsRunKey::commandFor(cases[1].program));
}

TEST(LaunchAtLoginTest, TheProductsItemIsNamedTandrellAndStartsTheRunningProgram) {
    QTemporaryDir home;
    LaunchAtLoginSetup setup = defaultLaunchAtLoginSetup();
    // Without this difference the test could not tell whether the item's name came from the setup
    // or from QCoreApplication.
    ASSERT_NE(QCoreApplication::applicationName(),
              QStringLiteral("Tandrell"));  // not what the name comes from
    const QString folder = home.path();
    // Only the store is replaced; the name and the program path stay those of the default setup,
    // which are what this test checks.
    setup.makeItem = [folder]() -> std::unique_ptr<LoginItem> {
        return std::make_unique<XdgAutostartEntry>(folder);
    };
    PrintedLines printed;

    tandrell::testkit::waitFor(ensureLaunchAtLoginEnabled(setup));

    EXPECT_TRUE(printed.lines().empty());
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{QStringLiteral("Tandrell.desktop")});
    const QString entry = readAll(folder + QStringLiteral("/Tandrell.desktop"));
    EXPECT_TRUE(entry.contains(QStringLiteral("\nName=Tandrell\n"))) << entry.toStdString();
    EXPECT_TRUE(entry.contains(XdgAutostartEntry::execLine(QCoreApplication::applicationFilePath())))
        << entry.toStdString();
}

// A login item whose store answers only when the test lets it.
struct Gate {
    // Guards open; the waiting item and the test reach it from different threads.
    std::mutex mutex;
    std::condition_variable opened;
    bool open = false;
    bool enabled = false;
};

// Shares the gate by shared_ptr, because the item may still be waiting on it after the timed-out
// call has returned to the test.
class GatedItem : public LoginItem {
public:
    explicit GatedItem(std::shared_ptr<Gate> gate) : gate_(std::move(gate)) {}
    void setup(const LoginItemSpec&) override {}
    // Blocks the calling thread until the gate opens. The time limit can therefore only take
    // effect if the store is asked on a thread other than the one that waits for the result. The
    // predicate also covers a gate opened before the wait began.
    bool isEnabled() override {
        std::unique_lock lock(gate_->mutex);
        gate_->opened.wait(lock, [&] { return gate_->open; });
        return false;
    }
    void enable() override { gate_->enabled = true; }

private:
    std::shared_ptr<Gate> gate_;
};

// Reports itself disabled so that the setup goes on to enable, whose exception then has to end up
// in a printed line.
class FailingItem : public LoginItem {
public:
    void setup(const LoginItemSpec&) override {}
    bool isEnabled() override { return false; }
    void enable() override { throw std::runtime_error("registry refused"); }
};

TEST(LaunchAtLoginTest, AStoreOverTheLimitIsSkippedWithTheLine) {
    auto gate = std::make_shared<Gate>();
    LaunchAtLoginSetup setup;
    setup.makeItem = [gate] {
        return std::make_unique<GatedItem>(gate);
    };
    setup.appPath = QStringLiteral("/opt/tandrell");
    setup.limit = std::chrono::milliseconds(20);  // the store stays shut until after the limit
    PrintedLines printed;

    tandrell::testkit::waitFor(ensureLaunchAtLoginEnabled(setup));

    EXPECT_EQ(printed.lines(), std::vector<std::string>{
                                   "[LaunchAtLogin] Timed out after 20ms; skipping launch-at-login setup"});
    {
        // Opening the gate releases the thread still blocked in isEnabled. The flag is set under
        // the mutex, so the change cannot slip in between the item's check and its wait and leave
        // it asleep.
        std::lock_guard lock(gate->mutex);
        gate->open = true;
    }
    gate->opened.notify_all();
}

TEST(LaunchAtLoginTest, AFailureIsPrintedAndNeverThrown) {
    LaunchAtLoginSetup setup;
    setup.makeItem = [] {
        return std::make_unique<FailingItem>();
    };
    setup.appPath = QStringLiteral("/opt/tandrell");
    PrintedLines printed;

    // The exception thrown inside enable must not come out of the awaited task; its message
    // appears after the fixed prefix instead.
    EXPECT_NO_THROW(tandrell::testkit::waitFor(ensureLaunchAtLoginEnabled(setup)));

    EXPECT_EQ(printed.lines(),
              std::vector<std::string>{"[LaunchAtLogin] Failed to enable launch at login: registry refused"});
}

TEST(LaunchAtLoginTest, TheDefaultTextOfTheLimitIsInSeconds) {
    // A limit of whole seconds is written in seconds, whereas the 20 ms limit above is printed as
    // "20ms".
    EXPECT_EQ(platform::async::limitText(kLaunchAtLoginLimit), "8s");
}

}  // namespace
}  // namespace tandrell::shell
