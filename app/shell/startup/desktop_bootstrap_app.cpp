/*
 * Shows a loading view at once, runs the bootstrap behind it and then swaps in the application
 * root. The first show event spawns start, which waits for the bootstrap up to a limit, reads the
 * configured dark mode, syncs the window background, builds the root and gives its translations a
 * limited time before showRoot ends the sequence. A std::exception from one of the steps held in
 * options_ is printed and the sequence goes on, so a failed bootstrap still leads to a root.
 */
#include "shell/startup/desktop_bootstrap_app.h"

#include "core/util/spawn.h"
#include "shell/config/app_configuration_cubit.h"
#include "shell/startup/app_root.h"
#include "shell/startup/bootstrap.h"
#include "shell/startup/console_line.h"
#include "shell/startup/desktop_loading_screen.h"
#include "shell/startup/time_limit.h"
#include "shell/startup/vars.h"
#include "shell/window/desktop_window.h"

#include <qcoro/qcorosignal.h>
#include <QStackedLayout>
#include <QTimer>

namespace tandrell::shell {
namespace {

// An empty function or a zero duration counts as not set and gets the default. A caller therefore
// cannot ask for a limit of zero: a bootstrapLimit of 0 becomes kBootstrapLimit, while 250 ms
// stays as given.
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
    return options;
}

// Waits until the root's first translations are in, at most `limit`.
QCoro::Task<void> firstTranslations(QPointer<App> root, std::chrono::milliseconds limit) {
    if (!root || root->translationsLoaded()) {
        co_return;
    }
    QTimer timer;
    timer.setSingleShot(true);
    // The timeout is passed on as the root's own translationsReady signal, so the single wait
    // below ends on whichever comes first. Other listeners of that signal hear the timeout too.
    QObject::connect(&timer, &QTimer::timeout, root.data(), &App::translationsReady);
    timer.start(limit);
    auto ready = qCoro(root.data(), &App::translationsReady);
    co_await ready;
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
    // A widget gets a show event each time it is shown again, but the sequence may run only once.
    if (!started_) {
        started_ = true;
        spawn(start(QPointer<DesktopBootstrapApp>(this)), "[DesktopBootstrap] start");
    }
}

QCoro::Task<void> DesktopBootstrapApp::runBootstrap() {
    try {
        QCoro::Task<void> bootstrap = options_.bootstrap();
        QCoro::Task<bool> limited =
            withinLimit(std::move(bootstrap), options_.bootstrapLimit, "[DesktopBootstrap] bootstrap");
        const bool inTime = co_await limited;
        // A late bootstrap is not cancelled: withinLimit leaves it running, so start may build the
        // root while it is still at work.
        if (!inTime) {
            printLine("[DesktopBootstrap] bootstrap timed out after " + limitText(options_.bootstrapLimit) +
                      "; showing app");
        }
    } catch (const std::exception& error) {
        printLine(std::string("[DesktopBootstrap] bootstrap failed: ") + error.what() +
                  "\n#0 bootstrapTandrell");
    }
}

QCoro::Task<void> DesktopBootstrapApp::start(QPointer<DesktopBootstrapApp> self) {
    QCoro::Task<void> bootstrap = self->runBootstrap();
    co_await bootstrap;
    // The widget may be destroyed during a wait; the QPointer is null then and the sequence stops.
    if (!self) {
        co_return;
    }
    // Stays empty when the configuration cannot be read, and syncBackground is then called without
    // a configured value.
    std::optional<bool> dark;
    try {
        dark = self->options_.configuredDarkMode();
    } catch (const std::exception& error) {
        printLine(std::string("[DesktopBootstrap] app configuration unavailable: ") + error.what());
    }
    try {
        QCoro::Task<void> background = self->options_.syncBackground(dark);
        co_await background;
    } catch (const std::exception& error) {
        // The root is still built when the window cannot be reached.
        printLine(std::string("[DesktopBootstrap] window background not synced: ") + error.what());
    }
    if (!self) {
        co_return;
    }
    App* root = nullptr;
    try {
        root = self->options_.buildRoot(self.data());
    } catch (const std::exception& error) {
        // Never leave the loading view up: the root then runs without the services that failed.
        printLine(std::string("[DesktopBootstrap] root services unavailable: ") + error.what());
        root = new App(RootServices{}, self.data());
    }
    QPointer<App> guard(root);
    QCoro::Task<void> translations = firstTranslations(guard, self->options_.firstTranslationsLimit);
    co_await translations;
    if (self && guard) {
        self->showRoot(guard.data());
    }
}

void DesktopBootstrapApp::showRoot(App* root) {
    root_ = root;
    // The root becomes the current page before the loading view leaves the stack, so the layout is
    // never without a page. Removing a widget from a layout does not delete it, hence deleteLater.
    stack_->addWidget(root);
    stack_->setCurrentWidget(root);
    stack_->removeWidget(loading_);
    loading_->deleteLater();
    loading_ = nullptr;
    Q_EMIT rootShown();
}

}  // namespace tandrell::shell
