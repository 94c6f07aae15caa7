/*
 * Registers the running program to start at login without letting a slow or failing system store
 * hold up start-up. The overload without arguments builds this platform's setup and passes it on;
 * the other copies what it needs into a closure, runs that on a pool thread and waits for it under
 * a time limit. Exceptions inside the closure become text, so the result comes back as a plain
 * value, and a time-out or a failure ends in one printed line.
 */
#include "root/window/launch_at_login.h"

#include <QCoreApplication>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

#include <optional>
#include <string>

#include "core/device/package_info.h"
#include "core/device/release_channel_detector.h"
#include "platform/async/time_limit.h"
#include "platform/system/console_line.h"
#include "platform/system/windows_run_key.h"
#include "platform/system/xdg_autostart_entry.h"

namespace tandrell::shell {

using platform::system::LoginItem;

namespace {

constexpr const char* kTag = "[LaunchAtLogin] ";

using Outcome = std::optional<std::string>;  // the failure's text, none when it went well

// Turns the future into a task, the form handed to withTimeLimit. The future is taken by value, so
// the coroutine's own frame keeps it until the result is there.
QCoro::Task<Outcome> outcomeOf(QFuture<Outcome> running) {
    const Outcome outcome = co_await running;
    co_return outcome;
}

}  // namespace

LaunchAtLoginSetup defaultLaunchAtLoginSetup() {
    LaunchAtLoginSetup setup;
    setup.makeItem = []() -> std::unique_ptr<LoginItem> {
#ifdef Q_OS_WIN
        return std::make_unique<platform::system::WindowsRunKey>();
#else
        return std::make_unique<platform::system::XdgAutostartEntry>();
#endif
    };
    setup.appName = core::PackageInfo::appName();
    setup.appPath = QCoreApplication::applicationFilePath();
    setup.storePackage = core::ReleaseChannelDetector::current() == core::ReleaseChannel::microsoftStore;
    return setup;
}

void ensureLaunchAtStartup(LoginItem& item, const QString& appName, const QString& appPath,
                           bool storePackage) {
    const QString name = appName.isEmpty() ? QString::fromLatin1(kDefaultLoginItemName) : appName;
    item.setup({name, appPath, storePackage ? QString::fromLatin1(kStorePackageFamilyName) : QString()});
    // An item that already reports itself enabled is not enabled again on later starts.
    if (!item.isEnabled()) {
        item.enable();
    }
}

QCoro::Task<void> ensureLaunchAtLoginEnabled() {
    // The names and paths are read here, on the calling thread; only makeItem is left for the
    // worker.
    QCoro::Task<void> pending = ensureLaunchAtLoginEnabled(defaultLaunchAtLoginSetup());
    co_await pending;
}

QCoro::Task<void> ensureLaunchAtLoginEnabled(LaunchAtLoginSetup setup) {
    // Copies, not references: after a time-out this coroutine and its setup are gone while the
    // work may still be running.
    auto work = [makeItem = setup.makeItem, name = setup.appName, path = setup.appPath,
                 store = setup.storePackage]() -> Outcome {
        try {
            std::unique_ptr<LoginItem> item = makeItem();
            ensureLaunchAtStartup(*item, name, path, store);
            return std::nullopt;
        } catch (const std::exception& error) {
            return std::string(error.what());
        } catch (...) {
            return std::string("unknown failure");
        }
    };
    // At the limit the work goes on by itself on its thread; only the wait ends.
    QCoro::Task<Outcome> finished = outcomeOf(QtConcurrent::run(std::move(work)));
    QCoro::Task<Outcome> limited =
        platform::async::withTimeLimit(std::move(finished), setup.limit, std::string(kTag) + "setup");
    Outcome outcome;
    try {
        outcome = co_await limited;
    } catch (const platform::async::TimeLimitExceeded&) {
        platform::system::printLine(std::string(kTag) + "Timed out after " +
                                    platform::async::limitText(setup.limit) +
                                    "; skipping launch-at-login setup");
        co_return;
    }
    // Any text at all means failure, even an empty one; success is the absent value.
    if (outcome) {
        platform::system::printLine(std::string(kTag) + "Failed to enable launch at login: " + *outcome);
    }
}

}  // namespace tandrell::shell
