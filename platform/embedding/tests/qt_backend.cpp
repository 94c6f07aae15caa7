/*
 * Provides the engine for the channel tests by creating a Qt view controller and processing events
 * until the test application has started. Handlers and replies then run on the thread that calls
 * runUntil or runNested. The application side is reached through the test application's global
 * context, which is why start() waits for it first.
 */
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <string>

#include "engine_backend.h"
#include "test_app.h"

namespace ue::testkit {
namespace {

class QtBackend : public EngineBackend {
public:
    QtBackend() {
        project_ = ue_project_create("data");
        controller_ = ue_view_controller_create(64, 48, project_);
        // The count covers the whole process, so an earlier engine's start must not end the wait:
        // from 2, it ends at 3.
        int starts = ue_test_app_starts();
        runUntil([starts] { return ue_test_app_starts() > starts; });
    }
    ~QtBackend() override {
        ue_view_controller_destroy(controller_);
        ue_project_destroy(project_);
    }

    UeEngineRef engine() override { return ue_view_controller_get_engine(controller_); }
    UeMessengerRef appSide() override { return ue_test_app_context()->messenger; }

    bool runUntil(const std::function<bool()>& done) override {
        QElapsedTimer timer;
        timer.start();
        while (!done()) {
            if (timer.elapsed() > kWaitLimitMs)
                return false;
            // Returns once no events are pending instead of blocking, so the loop polls done() and
            // yields to other threads in between.
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            QThread::yieldCurrentThread();
        }
        return true;
    }

    void runNested() override { QCoreApplication::processEvents(QEventLoop::AllEvents); }

private:
    UeProjectRef project_;
    UeViewControllerRef controller_;
};

}  // namespace

std::unique_ptr<EngineBackend> EngineBackend::start() {
    return std::make_unique<QtBackend>();
}

}  // namespace ue::testkit
