/*
 * Creates the engine's view, dresses its native window and keeps it hidden until the engine
 * reports its first frame. Theme choices arrive through the chrome channel and go to the frame
 * hint, which is applied again at the show. The engine holds a raw pointer to this object for the
 * frame callback, so the object must outlive the wait for that frame.
 */
#include "engine_host_window.h"

#include <QWidget>
#include <cstdio>

#include "native_plugins.h"

namespace tandrell::host {

EngineHostWindow::~EngineHostWindow() {
    // Users go before what they use: the channel holds the messenger's pointer, and the messenger
    // wraps one belonging to the engine.
    chrome_.reset();
    messenger_.reset();
    controller_.reset();
}

bool EngineHostWindow::Create(const char* title, const Geometry& geometry) {
    controller_.reset(ue_view_controller_create(geometry.width, geometry.height, project_));
    UeEngineRef engine = ue_view_controller_get_engine(controller_.get());
    UeViewRef view = ue_view_controller_get_view(controller_.get());
    if (engine == nullptr || view == nullptr) {
        return false;
    }
    window_ = static_cast<QWidget*>(ue_view_get_native_window(view));
    window_->setWindowTitle(QString::fromUtf8(title));
    window_->setGeometry(geometry.x, geometry.y, geometry.width, geometry.height);

    RegisterNativePlugins(engine);

    messenger_ = std::make_unique<ue::BinaryMessenger>(ue_engine_get_messenger(engine));
    chrome_ = std::make_unique<WindowChromeChannel>(messenger_.get(), [this](bool dark) {
        std::printf("tandrell: window chrome dark=%s\n", dark ? "true" : "false");
        std::fflush(stdout);
        frameHint_.SetAppChoice(dark, window_);
    });

    ue_engine_set_next_frame_callback(engine, &EngineHostWindow::ShowAtFirstFrame, this);
    // Asks for a frame even if nothing changed; the callback is set first so that this frame
    // cannot slip past it.
    ue_view_controller_force_redraw(controller_.get());
    return true;
}

void EngineHostWindow::ShowAtFirstFrame(void* host) {
    auto* self = static_cast<EngineHostWindow*>(host);
    self->window_->show();
    self->frameHint_.Apply(self->window_);
    std::printf("tandrell: window shown\n");
    std::fflush(stdout);
}

}  // namespace tandrell::host
