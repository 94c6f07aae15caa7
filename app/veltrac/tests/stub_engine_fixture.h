#pragma once

#include <memory>

#include <gtest/gtest.h>
#include <ue/channels/binary_messenger.h>
#include <ue/stub_engine.h>
#include <QTimer>

namespace tandrell::veltrac::testkit {

// A stub engine in the test process: the test plays the host side on hostMessenger() and the facade talks
// on appMessenger(). The engine's queue is pumped from the Qt event loop, so awaiting a facade call inside
// QCoro::waitFor delivers the call and its answer.
class StubEngineFixture : public ::testing::Test {
protected:
    void SetUp() override {
        project_ = ue_project_create("data");
        controller_ = ue_view_controller_create(64, 48, project_);
        engine_ = ue_view_controller_get_engine(controller_);
        ASSERT_NE(engine_, nullptr);
        host_ = std::make_unique<ue::BinaryMessenger>(ue_engine_get_messenger(engine_));
        app_ = std::make_unique<ue::BinaryMessenger>(ue_stub_engine_get_app_messenger(engine_));
        pump_ = std::make_unique<QTimer>();
        QObject::connect(pump_.get(), &QTimer::timeout,
                         [engine = engine_] { ue_stub_engine_run_pending(engine); });
        pump_->start(0);
    }

    void TearDown() override {
        pump_.reset();
        app_.reset();
        host_.reset();
        ue_view_controller_destroy(controller_);
        ue_project_destroy(project_);
    }

    ue::BinaryMessenger* hostMessenger() { return host_.get(); }
    ue::BinaryMessenger* appMessenger() { return app_.get(); }
    UeEngineRef engine() { return engine_; }

private:
    UeProjectRef project_ = nullptr;
    UeViewControllerRef controller_ = nullptr;
    UeEngineRef engine_ = nullptr;
    std::unique_ptr<ue::BinaryMessenger> host_;
    std::unique_ptr<ue::BinaryMessenger> app_;
    std::unique_ptr<QTimer> pump_;
};

}  // namespace tandrell::veltrac::testkit
