/*
 * Runs one test application in a real engine for the whole process and plays the host's side of
 * the window channels. The constructor starts the engine, registers the window-manager plugin and
 * publishes the application's messenger, which the clients from makeClient then use. Frame-colour
 * calls land in a handler that records them and answers as setChromeAnswer last chose. Tests call
 * resetWindow to bring the shared window back to a small, hidden, untitled state.
 */
#include "engine_fixture.h"

#include <QCoreApplication>
#include <QIcon>
#include <QTest>

#include <stdexcept>

#include TANDRELL_TEST_APP_HEADER
#include "core/channels/app_messenger.h"
#include "core/channels/method_call_awaiter.h"
#include "platform/system/console_line.h"
#include "root/window/window_chrome.h"
#include "window_manager/window_manager_plugin_c_api.h"

namespace tandrell::shell::testkit {

EngineFixture& EngineFixture::instance() {
    // Never deleted, so the engine is not torn down among the other statics at process exit.
    static EngineFixture* fixture = new EngineFixture();
    return *fixture;
}

EngineFixture::EngineFixture() {
    // Read before the view controller exists: with 0 starts before, the wait below ends at 1. Read
    // later, the count could already include this start and the wait would run out.
    int starts = ue_test_app_starts();
    project_ = ue_project_create(TANDRELL_TEST_APP_FOLDER);
    controller_ = ue_view_controller_create(64, 48, project_);
    UeEngineRef engine = ue_view_controller_get_engine(controller_);
    if (engine == nullptr || !QTest::qWaitFor([&] { return ue_test_app_starts() > starts; })) {
        throw std::runtime_error("The engine did not start the test application");
    }
    // What the Linux host does at start.
    WindowManagerPluginRegisterWithRegistrar(ue_engine_get_plugin_registrar(engine, "WindowManagerPlugin"));
    window_ = static_cast<QWidget*>(ue_view_get_native_window(ue_view_controller_get_view(controller_)));
    host_ = std::make_unique<ue::BinaryMessenger>(ue_engine_get_messenger(engine));
    setChromeAnswer(ChromeAnswer::success);
    // The application's context is used only after the wait above has seen the application start.
    core::setAppMessenger(ue_test_app_context()->messenger);
}

void EngineFixture::setChromeAnswer(ChromeAnswer answer) {
    answer_ = answer;
    // The channel object is local, but the handler stays registered with the host's messenger
    // after it is gone.
    ue::MethodChannel channel(host_.get(), kWindowChromeChannel, &ue::StandardMethodCodec::instance());
    if (answer == ChromeAnswer::none) {
        channel.setMethodCallHandler(nullptr);
        return;
    }
    channel.setMethodCallHandler(
        [this](const ue::MethodCall& call, std::unique_ptr<ue::MethodResult> result) {
            const auto* dark = std::get_if<bool>(call.arguments());
            if (call.methodName() != kSyncWindowChrome || dark == nullptr) {
                result->error("invalid_argument", std::string("Expected bool isDark"));
                return;
            }
            // Recorded before the answer is chosen, so a call answered with an error counts as
            // sent too.
            chromeCalls_.push_back(*dark);
            if (answer_ == ChromeAnswer::error) {
                result->error("chrome_failed", std::string("The frame could not be coloured"));
            } else {
                result->success();
            }
        });
}

std::vector<bool> EngineFixture::takeChromeCalls() {
    std::vector<bool> taken;
    taken.swap(chromeCalls_);
    return taken;
}

std::unique_ptr<platform::window_manager::WindowManagerClient> EngineFixture::makeClient(
    platform::window_manager::WindowManagerClient::Invoke invoke) {
    return std::make_unique<platform::window_manager::WindowManagerClient>(
        core::appMessenger(), invoke ? std::move(invoke) : &core::invokeMethod);
}

platform::window_manager::WindowManagerClient::Invoke EngineFixture::refusing(std::string method,
                                                                              std::string message) {
    // A plain function, not a coroutine: the refused method throws from the call itself, before
    // there is a task, and other methods go on to the real invokeMethod.
    return
        [method, message](const ue::MethodChannel& channel, std::string called,
                          std::unique_ptr<ue::EncodableValue> arguments) -> QCoro::Task<ue::EncodableValue> {
            if (called.compare(method) == 0) {
                throw core::PlatformException("failed", message);
            }
            return core::invokeMethod(channel, std::move(called), std::move(arguments));
        };
}

void EngineFixture::resetWindow() {
    if (!bystander_) {
        bystander_ = std::make_unique<QWidget>();
        bystander_->setGeometry(0, 0, 40, 30);
    }
    // A window that is still active hands the focus to the bystander first, so a later wait for
    // activation cannot be met by what an earlier test left.
    if (window_->isActiveWindow()) {
        bystander_->show();
        bystander_->activateWindow();
        if (!QTest::qWaitFor([&] { return !window_->isActiveWindow(); })) {
            throw std::runtime_error("The window kept the focus");
        }
    }
    window_->hide();
    window_->setWindowState(Qt::WindowNoState);
    window_->setWindowTitle(QString());
    window_->setWindowIcon(QIcon());
    // The minimum goes before the resize: with 1024 by 640 still in force, 64 by 48 would be
    // raised to that minimum.
    window_->setMinimumSize(0, 0);
    window_->resize(64, 48);
    QCoreApplication::processEvents();
    // Last, so that calls delivered while the events were processed are dropped as well.
    takeChromeCalls();
}

}  // namespace tandrell::shell::testkit
