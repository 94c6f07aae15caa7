// The Linux host's main window: the engine's own top-level window with the host's title, origin and size,
// the native plugins, the window-chrome channel and the first-frame show.
#pragma once

#include <memory>

#include "frame_hint.h"
#include "ue/channels/binary_messenger.h"
#include "window_chrome_channel.h"

class QWidget;

namespace tandrell::host {

class EngineHostWindow {
public:
    struct Geometry {
        int x;
        int y;
        int width;
        int height;
    };

    explicit EngineHostWindow(UeProjectRef project) : project_(project) {}
    ~EngineHostWindow();
    EngineHostWindow(const EngineHostWindow&) = delete;
    EngineHostWindow& operator=(const EngineHostWindow&) = delete;

    // Starts the engine's view hidden (logical pixels); false when the engine gave no engine or no view.
    bool Create(const char* title, const Geometry& geometry);
    QWidget* window() const { return window_; }

private:
    struct ReleaseController {
        void operator()(UeViewControllerRef controller) const { ue_view_controller_destroy(controller); }
    };

    static void ShowAtFirstFrame(void* host);

    UeProjectRef project_;
    std::unique_ptr<UeViewController, ReleaseController> controller_;
    QWidget* window_ = nullptr;
    FrameHint frameHint_;
    std::unique_ptr<ue::BinaryMessenger> messenger_;
    std::unique_ptr<WindowChromeChannel> chrome_;
};

}  // namespace tandrell::host
