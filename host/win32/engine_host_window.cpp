/*
 * Hosts the engine's view inside a native window and ties their lifetimes together. Creation
 * builds the controller, registers the plugins, attaches the view and opens the window-chrome
 * channel, whose reports set the frame's theme. The window is shown from the engine's next-frame
 * callback, and messages go to the engine before the base class.
 */
#include "engine_host_window.h"

#include "frame_theme_win32.h"
#include "native_plugins.h"

namespace tandrell::win32 {

EngineHostWindow::EngineHostWindow(const EngineProject& project) : project_(project) {}

EngineHostWindow::~EngineHostWindow() {
    // Goes from user to used: the channel holds a raw pointer to the messenger, which wraps the
    // engine's own.
    chrome_.reset();
    messenger_.reset();
    controller_.reset();
}

bool EngineHostWindow::OnCreated() {
    if (!Win32Window::OnCreated()) {
        return false;
    }
    RECT area = ClientArea();
    EngineProject::Handle project = project_.Make();
    // Ends any earlier controller before a new one is created; the reset below alone would let
    // both exist for a moment.
    controller_.reset();
    controller_.reset(
        ue_view_controller_create(area.right - area.left, area.bottom - area.top, project.get()));
    UeEngineRef engine = ue_view_controller_get_engine(controller_.get());
    UeViewRef view = ue_view_controller_get_view(controller_.get());
    if (engine == nullptr || view == nullptr) {
        return false;
    }
    host::RegisterNativePlugins(engine);
    AttachContent(static_cast<HWND>(ue_view_get_native_window(view)));

    chrome_.reset();
    messenger_ = std::make_unique<ue::BinaryMessenger>(ue_engine_get_messenger(engine));
    chrome_ = std::make_unique<host::WindowChromeChannel>(
        messenger_.get(), [this](bool dark) { SetAppFrameTheme(dark, Handle()); });

    // Set before the redraw is forced, so the frame that redraw brings finds the callback in
    // place.
    ue_engine_set_next_frame_callback(engine, &EngineHostWindow::ShowAtFirstFrame, this);
    ue_view_controller_force_redraw(controller_.get());
    return true;
}

void EngineHostWindow::ShowAtFirstFrame(void* window) {
    static_cast<EngineHostWindow*>(window)->Show();
}

void EngineHostWindow::OnDestroying() {
    controller_.reset();
}

LRESULT EngineHostWindow::HandleMessage(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    // A message the engine handles ends here with its result; the font reload and base class see
    // only the rest.
    if (controller_) {
        intptr_t result = 0;
        if (ue_view_controller_handle_top_level_window_message(controller_.get(), hwnd, message, wparam,
                                                               lparam, &result)) {
            return result;
        }
    }
    if (message == WM_FONTCHANGE && controller_) {
        ue_engine_reload_system_fonts(ue_view_controller_get_engine(controller_.get()));
    }
    return Win32Window::HandleMessage(hwnd, message, wparam, lparam);
}

}  // namespace tandrell::win32
