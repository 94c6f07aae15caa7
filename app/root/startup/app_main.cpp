#include "root/startup/app_main.h"

#include "core/channels/app_messenger.h"
#include "core/device/secure_kv_storage.h"
#include "core/logging/async_diagnostics.h"
#include "core/logging/logger_repository.h"
#include "platform/async/spawn.h"
#include "platform/system/console_line.h"
#include "platform/system/preference_file_repair.h"
#include "platform/ui/frame_hooks.h"
#include "platform/ui/image_cache.h"
#include "root/startup/desktop_bootstrap_app.h"
#include "root/startup/first_frame_warm_up.h"
#include "root/window/desktop_tray.h"
#include "root/window/launch_at_login.h"
#include "shell/i18n/fallback_translations.h"

#include <QEvent>
#include <QVBoxLayout>
#include <QWidget>

namespace tandrell::shell {
namespace {

// Set-up steps without a handler of their own report their failure and start-up goes on: a missing
// built-in table only leaves the keys showing.
void preloadFallbackTranslations() {
    try {
        FallbackTranslations::preload();
    } catch (const std::exception& error) {
        platform::system::printLine(std::string("[DesktopBootstrap] built-in translations unavailable: ") +
                                    error.what());
    }
}

// The window and tray set-up have no handler of their own; a failure is printed and start-up goes on, so the
// start frame still comes.
QCoro::Task<void> setUpWindowAndTray() {
    try {
        QCoro::Task<void> window = initDesktopWindow();
        co_await window;
    } catch (const std::exception& error) {
        platform::system::printLine(std::string("[DesktopBootstrap] window set-up failed: ") + error.what());
    }
    try {
        QCoro::Task<void> tray = initTray();
        co_await tray;
    } catch (const std::exception& error) {
        platform::system::printLine(std::string("[DesktopBootstrap] tray set-up failed: ") + error.what());
    }
}

// Waits for the window to be shown, then for its next frame: a frame drawn off screen before that does not
// count.
class FirstFrameOnScreen : public QObject {
public:
    FirstFrameOnScreen(QWidget* window, std::function<void()> step)
        : QObject(window), step_(std::move(step)) {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == parent() && event->type() == QEvent::Show) {
            platform::ui::FrameHooks::afterNextFrame(static_cast<QWidget*>(watched), std::move(step_));
            watched->removeEventFilter(this);
            deleteLater();
        }
        return false;
    }

private:
    std::function<void()> step_;
};

void afterFirstFrameOnScreen(QWidget* view, std::function<void()> step) {
    if (view == nullptr) {
        return;
    }
    QWidget* window = view->window();
    if (window->isVisible()) {
        platform::ui::FrameHooks::afterFirstFrame(window, std::move(step));
        return;
    }
    new FirstFrameOnScreen(window, std::move(step));
}

}  // namespace

int startApplication(UeMessengerRef messenger, QWidget* rootView) {
    if (rootView == nullptr) {
        return 1;
    }
    core::setAppMessenger(messenger);
    // From here on no failure of a task nobody waits for is lost: the logger records it.
    core::routeAsyncDiagnostics(core::LoggerRepository::instance());
    platform::async::spawn(main(MainContext{rootView}), "main");
    return 0;
}

QCoro::Task<DesktopBootstrapApp*> main(MainContext context) {
    // Alongside the steps below, which do not need it.
    warmUpFirstFrame();
    // Once the first frame is out (its own work would hold that frame back), so that the bootstrap's first
    // secure reads find the credential store already reached.
    afterFirstFrameOnScreen(context.rootView, [] { core::SecureKvStorage::reachEarly(); });
    platform::system::recoverCorruptWindowsSharedPreferencesIfNeeded();
    // Media playback needs no process-wide start with Qt Multimedia.
    platform::ui::ImageCache::instance().setLimits(kImageCacheEntries, kImageCacheBytes);
    preloadFallbackTranslations();
    QCoro::Task<void> windowAndTray = setUpWindowAndTray();
    co_await windowAndTray;
    platform::async::spawn(ensureLaunchAtLoginEnabled(), "[LaunchAtLogin]");

    auto* frame = new DesktopBootstrapApp(context.rootView);
    if (context.rootView != nullptr) {
        auto* layout =
            context.rootView->layout() ? context.rootView->layout() : new QVBoxLayout(context.rootView);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(frame);
    }
    frame->show();
    co_return frame;
}

}  // namespace tandrell::shell
