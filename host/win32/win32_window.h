// The host's plain Win32 top-level window: DPI-scaled creation, message routing to a virtual handler, a
// content window filling the client area, and the frame theme.
#pragma once

#include <windows.h>

#include <string>

namespace tandrell::win32 {

class Win32Window {
public:
    struct Point {
        int x;
        int y;
    };
    struct Size {
        int width;
        int height;
    };

    Win32Window();
    virtual ~Win32Window();
    Win32Window(const Win32Window&) = delete;
    Win32Window& operator=(const Win32Window&) = delete;

    // Creates the native window hidden; origin and size are logical pixels, scaled for the origin's monitor.
    bool Create(const std::wstring& title, const Point& origin, const Size& size);
    // True when the window was visible before.
    bool Show();
    void Destroy();
    // Makes the window a child filling the client area, with the focus.
    void AttachContent(HWND content);

    HWND Handle() const { return window_; }
    RECT ClientArea() const;
    // When set, destroying the native window ends the message loop.
    void SetQuitOnDestroy(bool quitOnDestroy) { quitOnDestroy_ = quitOnDestroy; }

protected:
    virtual LRESULT HandleMessage(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
    virtual bool OnCreated();
    virtual void OnDestroying() {}

private:
    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
    void FitContent();

    bool quitOnDestroy_ = false;
    HWND window_ = nullptr;
    HWND content_ = nullptr;
};

}  // namespace tandrell::win32
