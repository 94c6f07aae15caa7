/*
 * Provides the engine for the channel tests from the stub engine, whose queue moves only when
 * runUntil or runNested runs it. Both ends come from the same engine: the host side directly, the
 * application side through the stub's own messenger. Unlike a real application, the stub needs no
 * wait before start() returns.
 */
#include <chrono>
#include <thread>

#include "engine_backend.h"
#include "ue/stub_engine.h"

namespace ue::testkit {
namespace {

class StubBackend : public EngineBackend {
public:
    StubBackend() {
        project_ = ue_project_create("data");
        controller_ = ue_view_controller_create(64, 48, project_);
    }
    ~StubBackend() override {
        ue_view_controller_destroy(controller_);
        ue_project_destroy(project_);
    }

    UeEngineRef engine() override { return ue_view_controller_get_engine(controller_); }
    UeMessengerRef appSide() override { return ue_stub_engine_get_app_messenger(engine()); }

    bool runUntil(const std::function<bool()>& done) override {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitLimitMs);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            // Zero means that nothing was queued; the thread then yields before done() is checked
            // again.
            if (ue_stub_engine_run_pending(engine()) == 0)
                std::this_thread::yield();  // a worker may still answer
        }
        return true;
    }

    void runNested() override { ue_stub_engine_run_pending(engine()); }

private:
    UeProjectRef project_;
    UeViewControllerRef controller_;
};

}  // namespace

std::unique_ptr<EngineBackend> EngineBackend::start() {
    return std::make_unique<StubBackend>();
}

}  // namespace ue::testkit
