// The port over the Win32 top-level window that holds the engine's view (the Windows host).
#pragma once

#include <windows.h>

#include "window_manager/window_port.h"

namespace platform::window_manager {

class Win32WindowPort : public WindowPort {
public:
    // `view` is the engine's view; the port acts on the top-level window that holds it at each call.
    explicit Win32WindowPort(HWND view);
    ~Win32WindowPort() override;
    Win32WindowPort(const Win32WindowPort&) = delete;
    Win32WindowPort& operator=(const Win32WindowPort&) = delete;

    bool available() const override;
    void setEventSink(EventSink sink) override { sink_ = std::move(sink); }

    void applyOptions(const WindowOptions& options) override;
    void show() override;
    void hide() override;
    void focus() override;
    void minimize() override;
    bool isFocused() const override;
    bool isVisible() const override;
    bool isMinimized() const override;
    void setPreventClose(bool prevent) override { preventClose_ = prevent; }
    void setBackgroundColor(uint32_t argb) override;
    bool setIcon(const std::vector<uint8_t>& ico) override;

private:
    static LRESULT CALLBACK subclassProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR id,
                                         DWORD_PTR self);
    LRESULT handle(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
    // The top-level window now holding the view, subclassed once it is found; null when there is none.
    HWND window() const;
    void unhook();
    void report(const char* event) const;
    int scaled(int logical) const;
    void center(HWND hwnd);
    void releaseIcons();

    HWND view_;
    mutable HWND hooked_ = nullptr;
    EventSink sink_;
    bool preventClose_ = false;
    bool minimized_ = false;
    int minimumWidth_ = 0;
    int minimumHeight_ = 0;
    uint32_t background_ = 0;
    HICON bigIcon_ = nullptr;
    HICON smallIcon_ = nullptr;
};

}  // namespace platform::window_manager
