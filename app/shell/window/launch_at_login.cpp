/*
 * Registers the app to start at login, doing the platform work on a pool thread while the calling
 * coroutine waits for a limited time. The default setup gathers the inputs, ensureLaunchAtStartup
 * performs the registration, and the overload taking a setup moves that step to the worker.
 * Exceptions from the item become text on the worker and end as a console line, so a failed
 * registration does not reach the awaiting caller.
 */
#include "shell/window/launch_at_login.h"

#include <QCoreApplication>
#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorosignal.h>

#include <optional>
#include <string>

#include "core/device/package_info.h"
#include "core/device/release_channel_detector.h"
#include "shell/startup/console_line.h"
#include "shell/startup/time_limit.h"
#include "shell/window/windows_run_key.h"
#include "shell/window/xdg_autostart_entry.h"

namespace tandrell::shell {
namespace {

constexpr const char* kTag = "[LaunchAtLogin] ";

using Outcome = std::optional<std::string>;  // the failure's text, none when it went well

}  // namespace

LaunchAtLoginSetup defaultLaunchAtLoginSetup() {
    LaunchAtLoginSetup setup;
    // A factory is stored rather than an item, so the item is created, used and destroyed on the
    // worker thread.
    setup.makeItem = []() -> std::unique_ptr<LoginItem> {
#ifdef Q_OS_WIN
        return std::make_unique<WindowsRunKey>();
#else
        return std::make_unique<XdgAutostartEntry>();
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
    // The item gets its name and path before it is asked or enabled, and an entry already enabled
    // is not enabled again.
    item.setup({name, appPath, storePackage ? QString::fromLatin1(kStorePackageFamilyName) : QString()});
    if (!item.isEnabled()) {
        item.enable();
    }
}

QCoro::Task<void> ensureLaunchAtLoginEnabled() {
    QCoro::Task<void> pending = ensureLaunchAtLoginEnabled(defaultLaunchAtLoginSetup());
    co_await pending;
}

QCoro::Task<void> ensureLaunchAtLoginEnabled(LaunchAtLoginSetup setup) {
    // The fields are copied into the closure because the worker may still be running after a
    // timeout, when this coroutine's frame is gone.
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
    QFutureWatcher<Outcome> watcher;
    watcher.setFuture(QtConcurrent::run(std::move(work)));
    if (!watcher.isFinished()) {
        auto finished = qCoro(&watcher, &QFutureWatcherBase::finished, setup.limit);
        auto arrived = co_await finished;
        // An empty result means the limit passed. The worker is not stopped; its outcome is just
        // no longer read.
        if (!arrived.has_value()) {
            printLine(std::string(kTag) + "Timed out after " + limitText(setup.limit) +
                      "; skipping launch-at-login setup");
            co_return;
        }
    }
    const Outcome outcome = watcher.result();
    if (outcome) {
        printLine(std::string(kTag) + "Failed to enable launch at login: " + *outcome);
    }
}

}  // namespace tandrell::shell
