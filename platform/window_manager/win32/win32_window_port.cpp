/*
 * Controls the top-level window that holds the engine's view and reports what happens to it.
 * Methods reach that window through window(), which finds the view's current root and moves the
 * subclass hook there when it has changed. Calls change the window or stored state such as the
 * minimum size, background and close flag; the hook's handle() reads that state when Windows sends
 * messages and passes events to sink_. Sizes arrive in logical units and are scaled by the
 * window's DPI.
 */
#include "win32_window_port.h"

#include <commctrl.h>

#include <algorithm>
#include <string>

#include "ico_file.h"
#include "window_manager/channel_contract.h"

namespace platform::window_manager {
namespace {

constexpr UINT_PTR kSubclassId = 0x574d;  // one subclass of ours per window

std::wstring wide(const std::string& utf8) {
    if (utf8.empty()) {
        return {};
    }
    // The first call only measures, the second converts. With an explicit length no terminator is
    // counted, so the two bytes of "ü" give a string of length 1.
    int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
    std::wstring text(size_t(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), text.data(), length);
    return text;
}

UINT dpiOf(HWND hwnd) {
    // Looked up at run time: older systems have no per-window DPI.
    using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
    static auto getDpi = reinterpret_cast<GetDpiForWindowFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
    // GetDpiForWindow returns 0 for an invalid window, so that case and a missing function both
    // fall back to 96, which means no scaling.
    UINT dpi = getDpi != nullptr ? getDpi(hwnd) : 0;
    return dpi != 0 ? dpi : USER_DEFAULT_SCREEN_DPI;
}

HICON iconFrom(const std::vector<uint8_t>& bytes, int size) {
    auto image = closestIcoImage(readIcoDirectory(bytes), size);
    if (!image) {
        return nullptr;
    }
    // The TRUE asks for an icon rather than a cursor, and the image is scaled to size by size. The
    // caller owns the handle and must destroy it.
    return CreateIconFromResourceEx(const_cast<PBYTE>(bytes.data() + image->offset), DWORD(image->size), TRUE,
                                    0x00030000, size, size, LR_DEFAULTCOLOR);
}

}  // namespace

Win32WindowPort::Win32WindowPort(HWND view) : view_(view) {
    // Called for its side effect: it hooks the top-level window now, so events are reported even
    // before the first call arrives.
    window();
}

Win32WindowPort::~Win32WindowPort() {
    // The hook holds a raw pointer to this object, so it must go before the object does.
    unhook();
    releaseIcons();
}

// The view can be moved to another parent after construction, so the root is looked up on each
// call. The const_cast lets const queries such as isVisible renew the hook. If hooking fails,
// hooked_ stays null and the next call tries again.
HWND Win32WindowPort::window() const {
    HWND root = (view_ != nullptr && IsWindow(view_)) ? GetAncestor(view_, GA_ROOT) : nullptr;
    if (root != hooked_) {
        const_cast<Win32WindowPort*>(this)->unhook();
        if (root != nullptr &&
            SetWindowSubclass(root, &Win32WindowPort::subclassProc, kSubclassId, DWORD_PTR(this))) {
            hooked_ = root;
        }
    }
    return root;
}

void Win32WindowPort::unhook() {
    if (hooked_ != nullptr && IsWindow(hooked_)) {
        RemoveWindowSubclass(hooked_, &Win32WindowPort::subclassProc, kSubclassId);
    }
    hooked_ = nullptr;
}

bool Win32WindowPort::available() const {
    return window() != nullptr;
}

// At 144 DPI, 1024 becomes 1024 * 144 / 96 = 1536. MulDiv rounds to the nearest whole pixel.
int Win32WindowPort::scaled(int logical) const {
    return MulDiv(logical, int(dpiOf(window())), USER_DEFAULT_SCREEN_DPI);
}

void Win32WindowPort::applyOptions(const WindowOptions& options) {
    HWND hwnd = window();
    // New minimums are stored first so that the size below is held to them. They stay in logical
    // units and are scaled at each use, which keeps them right if the DPI changes.
    if (options.minimumWidth) {
        minimumWidth_ = *options.minimumWidth;
    }
    if (options.minimumHeight) {
        minimumHeight_ = *options.minimumHeight;
    }
    RECT rect{};
    GetWindowRect(hwnd, &rect);
    // A missing width or height keeps the current pixels, but is still raised to the minimum. A
    // call that only sets a larger minimum can therefore grow the window.
    int width = options.width ? scaled(*options.width) : int(rect.right - rect.left);
    int height = options.height ? scaled(*options.height) : int(rect.bottom - rect.top);
    width = std::max(width, scaled(minimumWidth_));
    height = std::max(height, scaled(minimumHeight_));
    SetWindowPos(hwnd, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    if (options.title) {
        SetWindowTextW(hwnd, wide(*options.title).c_str());
    }
    if (options.backgroundColor) {
        setBackgroundColor(*options.backgroundColor);
    }
    if (options.skipTaskbar) {
        LONG_PTR style = GetWindowLongPtrW(hwnd, GWL_EXSTYLE);
        // The tool-window style keeps a window off the taskbar and the app-window style forces it
        // on, so setting one clears the other.
        style = *options.skipTaskbar ? (style | WS_EX_TOOLWINDOW) & ~LONG_PTR(WS_EX_APPWINDOW)
                                     : (style | WS_EX_APPWINDOW) & ~LONG_PTR(WS_EX_TOOLWINDOW);
        SetWindowLongPtrW(hwnd, GWL_EXSTYLE, style);
    }
    // Centring comes last because it depends on the final size.
    if (options.center) {
        center(hwnd);
    }
}

void Win32WindowPort::center(HWND hwnd) {
    MONITORINFO monitor{};
    monitor.cbSize = sizeof(monitor);
    if (!GetMonitorInfoW(MonitorFromWindow(hwnd, MONITOR_DEFAULTTOPRIMARY), &monitor)) {
        return;
    }
    RECT rect{};
    GetWindowRect(hwnd, &rect);
    const RECT& work = monitor.rcWork;
    // With a work area from 0 to 1920 and a window 1280 wide, x is (1920 - 1280) / 2 = 320. Adding
    // work.left matters on a second monitor or beside a docked taskbar.
    int x = work.left + ((work.right - work.left) - (rect.right - rect.left)) / 2;
    int y = work.top + ((work.bottom - work.top) - (rect.bottom - rect.top)) / 2;
    SetWindowPos(hwnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Win32WindowPort::show() {
    ShowWindow(window(), SW_SHOW);
}

void Win32WindowPort::hide() {
    ShowWindow(window(), SW_HIDE);
}

// A minimised window is restored first, since SW_SHOW alone would leave it minimised. SW_SHOW then
// covers a hidden one.
void Win32WindowPort::focus() {
    HWND hwnd = window();
    if (IsIconic(hwnd)) {
        ShowWindow(hwnd, SW_RESTORE);
    }
    ShowWindow(hwnd, SW_SHOW);
    BringWindowToTop(hwnd);
    SetForegroundWindow(hwnd);
    SetActiveWindow(hwnd);
}

void Win32WindowPort::minimize() {
    ShowWindow(window(), SW_MINIMIZE);
}

bool Win32WindowPort::isFocused() const {
    HWND hwnd = window();
    // GetForegroundWindow can return null, and without the first test a missing window would then
    // count as focused.
    return hwnd != nullptr && GetForegroundWindow() == hwnd;
}

bool Win32WindowPort::isVisible() const {
    return IsWindowVisible(window()) != FALSE;
}

bool Win32WindowPort::isMinimized() const {
    return IsIconic(window()) != FALSE;
}

void Win32WindowPort::setBackgroundColor(uint32_t argb) {
    background_ = argb;
    // TRUE asks for the background to be erased, which brings WM_ERASEBKGND to handle(), where the
    // new colour is read.
    InvalidateRect(window(), nullptr, TRUE);
}

bool Win32WindowPort::setIcon(const std::vector<uint8_t>& ico) {
    // Both icons are made before either is installed, so a bad file leaves the current pair in
    // place. If only one could be made, it is destroyed here.
    HICON big = iconFrom(ico, GetSystemMetrics(SM_CXICON));
    HICON little = iconFrom(ico, GetSystemMetrics(SM_CXSMICON));
    if (big == nullptr || little == nullptr) {
        if (big != nullptr) {
            DestroyIcon(big);
        }
        if (little != nullptr) {
            DestroyIcon(little);
        }
        return false;
    }
    HWND hwnd = window();
    SendMessageW(hwnd, WM_SETICON, ICON_BIG, LPARAM(big));
    SendMessageW(hwnd, WM_SETICON, ICON_SMALL, LPARAM(little));
    releaseIcons();  // the window holds the new ones now
    bigIcon_ = big;
    smallIcon_ = little;
    return true;
}

void Win32WindowPort::releaseIcons() {
    if (bigIcon_ != nullptr) {
        DestroyIcon(bigIcon_);
    }
    if (smallIcon_ != nullptr) {
        DestroyIcon(smallIcon_);
    }
    // Cleared so that a second release, as in the destructor, doesn't destroy the same handles
    // again.
    bigIcon_ = nullptr;
    smallIcon_ = nullptr;
}

void Win32WindowPort::report(const char* event) const {
    // Without a sink the event is dropped.
    if (sink_) {
        sink_(event);
    }
}

LRESULT CALLBACK Win32WindowPort::subclassProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam,
                                               UINT_PTR, DWORD_PTR self) {
    // self is the pointer that window() gave to SetWindowSubclass.
    return reinterpret_cast<Win32WindowPort*>(self)->handle(hwnd, message, wparam, lparam);
}

LRESULT Win32WindowPort::handle(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_CLOSE:
            if (preventClose_) {
                report(event::kClose);
                // Returning without DefSubclassProc keeps the message from the host's own
                // procedure, which would otherwise close the window.
                return 0;
            }
            break;
        case WM_GETMINMAXINFO: {
            // The host's procedure fills in its limits first. They are only ever raised here, so a
            // larger minimum of the host's own survives.
            LRESULT result = DefSubclassProc(hwnd, message, wparam, lparam);
            auto* info = reinterpret_cast<MINMAXINFO*>(lparam);
            info->ptMinTrackSize.x = std::max<LONG>(info->ptMinTrackSize.x, scaled(minimumWidth_));
            info->ptMinTrackSize.y = std::max<LONG>(info->ptMinTrackSize.y, scaled(minimumHeight_));
            return result;
        }
        case WM_SHOWWINDOW:
            // lparam 0: shown or hidden by ShowWindow, not as a side effect of minimising.
            if (lparam == 0) {
                report(wparam ? event::kShow : event::kHide);
            }
            break;
        case WM_SIZE:
            // WM_SIZE comes with every resize, so minimized_ remembers the last state and only a
            // change is reported. Dragging a border reports nothing.
            if (wparam == SIZE_MINIMIZED && !minimized_) {
                minimized_ = true;
                report(event::kMinimize);
            } else if (wparam != SIZE_MINIMIZED && minimized_) {
                minimized_ = false;
                report(event::kRestore);
            }
            break;
        case WM_ACTIVATE:
            // The high word of wparam carries the minimised state, so only the low word is
            // compared.
            report(LOWORD(wparam) != WA_INACTIVE ? event::kFocus : event::kBlur);
            break;
        case WM_ERASEBKGND:
            // A transparent background is left to the view, which covers the client area.
            if ((background_ >> 24) != 0) {
                RECT client{};
                GetClientRect(hwnd, &client);
                // Alpha only decides whether to paint; the fill itself is opaque. 0xFF040B1B gives
                // RGB(4, 11, 27).
                HBRUSH brush = CreateSolidBrush(
                    RGB((background_ >> 16) & 0xff, (background_ >> 8) & 0xff, background_ & 0xff));
                FillRect(reinterpret_cast<HDC>(wparam), &client, brush);
                DeleteObject(brush);
            }
            // Tells Windows the erasing is done, in the transparent case too, so the window
            // class's own brush never paints.
            return 1;
        case WM_NCDESTROY:
            // A subclass has to be removed before its window is gone. Clearing hooked_ keeps a
            // dead handle from being taken for the current root.
            RemoveWindowSubclass(hwnd, &Win32WindowPort::subclassProc, kSubclassId);
            hooked_ = nullptr;
            break;
        default:
            break;
    }
    return DefSubclassProc(hwnd, message, wparam, lparam);
}

}  // namespace platform::window_manager
