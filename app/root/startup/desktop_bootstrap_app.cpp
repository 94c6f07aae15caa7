/*
 * Shows a loading view, runs the bootstrap behind it and then swaps in the application's root. The
 * first show arms a paint hook and a timer, and whichever fires first begins the single run of
 * start(). That run goes on after a failed or timed-out bootstrap, an unreadable configuration or
 * a root that cannot be built with its services, so that the loading view still gives way. After
 * each of its waits it checks that the view still exists before touching a member.
 */
#include "root/startup/desktop_bootstrap_app.h"

#include "platform/async/completion.h"
#include "platform/async/spawn.h"
#include "platform/async/time_limit.h"
#include "platform/system/console_line.h"
#include "platform/ui/frame_hooks.h"
#include "root/startup/app_root.h"
#include "root/startup/bootstrap.h"
#include "root/startup/desktop_loading_screen.h"
#include "root/startup/vars.h"
#include "root/window/desktop_window.h"
#include "shell/config/app_configuration_cubit.h"

#include <QStackedLayout>
#include <QTimer>

namespace tandrell::shell {
namespace {

// Empty functions and zero durations mean the default: a bootstrapLimit of 0 ms becomes 45,000 ms,
// so zero cannot ask for no wait. The lambdas look services up when called, not while the view is
// being constructed.
DesktopBootstrapApp::Options withDefaults(DesktopBootstrapApp::Options options) {
    if (!options.bootstrap) {
        options.bootstrap = [] {
            return bootstrapTandrell();
        };
    }
    if (options.bootstrapLimit.count() == 0) {
        options.bootstrapLimit = kBootstrapLimit;
    }
    if (!options.configuredDarkMode) {
        options.configuredDarkMode = [] {
            return Vars::appConfigurationCubit().state().isDarkMode;
        };
    }
    if (!options.syncBackground) {
        options.syncBackground = [](std::optional<bool> dark) {
            return syncDesktopWindowBackground(dark);
        };
    }
    if (!options.buildRoot) {
        options.buildRoot = [](QWidget* parent) {
            return buildRootApp(parent);
        };
    }
    if (options.dotInterval.count() == 0) {
        options.dotInterval = AnimatedGettingThereText::kDotInterval;
    }
    if (options.loadingPaintWait.count() == 0) {
        options.loadingPaintWait = kLoadingPaintWait;
    }
    return options;
}

// Waits until the root's first translations are in, at most `limit`; a root that goes away ends the wait.
QCoro::Task<void> firstTranslations(QPointer<App> root, std::chrono::milliseconds limit) {
    // The signal marks the first load only; a root that has already loaded would not emit it
    // again, and the wait would run to its limit.
    if (!root || root->translationsLoaded()) {
        co_return;
    }
    platform::async::Completion<void> ready;
    // A root destroyed after its translations arrived fires the second connection too, so the
    // completion can be told twice.
    QObject::connect(root.data(), &App::translationsReady, [ready]() mutable { ready.succeed(); });
    QObject::connect(root.data(), &QObject::destroyed, [ready]() mutable { ready.succeed(); });
    QCoro::Task<void> limited = platform::async::withTimeLimit(ready.wait(), limit, "first translations");
    try {
        co_await limited;
    } catch (const platform::async::TimeLimitExceeded&) {
        // Shown without them.
    }
}

}  // namespace

DesktopBootstrapApp::DesktopBootstrapApp(QWidget* parent) : DesktopBootstrapApp(Options{}, parent) {}

DesktopBootstrapApp::DesktopBootstrapApp(Options options, QWidget* parent)
    : QWidget(parent), options_(withDefaults(std::move(options))) {
    stack_ = new QStackedLayout(this);
    stack_->setContentsMargins(0, 0, 0, 0);
    loading_ = new DesktopLoadingScreen(this, options_.dotInterval);
    stack_->addWidget(loading_);
}

void DesktopBootstrapApp::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Qt sends a show event each time the widget is shown again, and the start must be armed only
    // once.
    if (shown_) {
        return;
    }
    shown_ = true;
    // The bootstrap's first steps run before its first wait; started behind the loading view's first paint,
    // they no longer hold that frame back.
    platform::ui::FrameHooks::afterOwnPaint(loading_, [this] { startOnce(); });
    // Covers a first paint that is late or does not come; startOnce ignores the later of the two.
    // With this view as its context, the timer does not fire once the view is gone.
    QTimer::singleShot(options_.loadingPaintWait, this, [this] { startOnce(); });
}

void DesktopBootstrapApp::startOnce() {
    if (started_) {
        return;
    }
    started_ = true;
    platform::async::spawn(start(), "[DesktopBootstrap] start");
}

QCoro::Task<void> DesktopBootstrapApp::runBootstrap() {
    // Nothing of this view is touched after the wait: it may be gone by then.
    const std::chrono::milliseconds limit = options_.bootstrapLimit;
    try {
        // Called inside the try, so an error thrown before a task exists is handled like one from
        // the task itself.
        QCoro::Task<void> bootstrap = options_.bootstrap();
        QCoro::Task<void> limited =
            platform::async::withTimeLimit(std::move(bootstrap), limit, "[DesktopBootstrap] bootstrap");
        co_await limited;
    } catch (const platform::async::TimeLimitExceeded&) {
        platform::system::printLine("[DesktopBootstrap] bootstrap timed out after " +
                                    platform::async::limitText(limit) + "; showing app");
    } catch (const std::exception& error) {
        platform::system::printLine(std::string("[DesktopBootstrap] bootstrap failed: ") + error.what() +
                                    "\n#0 bootstrapTandrell");
    }
}

QCoro::Task<void> DesktopBootstrapApp::start() {
    // Taken before the first wait, while the view still exists.
    auto alive = lifetime_.token();
    QCoro::Task<void> bootstrap = runBootstrap();
    co_await bootstrap;
    if (alive.gone("[DesktopBootstrap] bootstrap")) {
        co_return;
    }
    // Stays empty when the configuration cannot be read, which leaves the frame colours to the
    // system's setting.
    std::optional<bool> dark;
    try {
        dark = options_.configuredDarkMode();
    } catch (const std::exception& error) {
        platform::system::printLine(std::string("[DesktopBootstrap] app configuration unavailable: ") +
                                    error.what());
    }
    try {
        QCoro::Task<void> background = options_.syncBackground(dark);
        co_await background;
    } catch (const std::exception& error) {
        // The root is still built when the window cannot be reached.
        platform::system::printLine(std::string("[DesktopBootstrap] window background not synced: ") +
                                    error.what());
    }
    if (alive.gone("[DesktopBootstrap] window background")) {
        co_return;
    }
    App* root = nullptr;
    try {
        root = options_.buildRoot(this);
    } catch (const std::exception& error) {
        // Never leave the loading view up: the root then runs without the services that failed.
        platform::system::printLine(std::string("[DesktopBootstrap] root services unavailable: ") +
                                    error.what());
        root = new App(RootServices{}, this);
    }
    // Turns null if the root is destroyed during the wait, and showRoot is then skipped. The root
    // is not in the stack yet, so the loading view stays up meanwhile.
    QPointer<App> guard(root);
    QCoro::Task<void> translations = firstTranslations(guard, options_.firstTranslationsLimit);
    co_await translations;
    if (alive.gone("[DesktopBootstrap] first translations")) {
        co_return;
    }
    if (guard) {
        showRoot(guard.data());
    }
}

void DesktopBootstrapApp::showRoot(App* root) {
    root_ = root;
    stack_->addWidget(root);
    // The root becomes current before the loading view leaves, so the stack has a page to show
    // throughout. Taking a page out of the layout does not delete it, hence the deleteLater; the
    // signal comes last, when the swap is complete.
    stack_->setCurrentWidget(root);
    stack_->removeWidget(loading_);
    loading_->deleteLater();
    loading_ = nullptr;
    Q_EMIT rootShown();
}

}  // namespace tandrell::shell
