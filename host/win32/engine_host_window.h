// The host's main window: runs the engine's view in its client area, registers the native plugins, answers
// the window-chrome channel and shows itself at the engine's first frame.
#pragma once

#include <memory>

#include "engine_project.h"
#include "ue/channels/binary_messenger.h"
#include "win32_window.h"
#include "window_chrome_channel.h"

namespace tandrell::win32 {

class EngineHostWindow : public Win32Window {
public:
    explicit EngineHostWindow(const EngineProject& project);
    ~EngineHostWindow() override;

protected:
    LRESULT HandleMessage(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) override;
    bool OnCreated() override;
    void OnDestroying() override;

private:
    struct ReleaseController {
        void operator()(UeViewControllerRef controller) const { ue_view_controller_destroy(controller); }
    };
    static void ShowAtFirstFrame(void* window);

    EngineProject project_;
    std::unique_ptr<UeViewController, ReleaseController> controller_;
    // The chrome channel and the messenger it answers on.
    std::unique_ptr<ue::BinaryMessenger> messenger_;
    std::unique_ptr<host::WindowChromeChannel> chrome_;
};

}  // namespace tandrell::win32
