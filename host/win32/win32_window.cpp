/*
 * Ties a native window to a C++ object and keeps the two in step until either goes away. Create
 * passes the object through CreateWindowExW, WindowProc stores it in the window during
 * WM_NCCREATE, and later messages reach the virtual HandleMessage through that pointer. All
 * objects share one window class, registered by the first Create and dropped when the last object
 * is destroyed. AttachContent needs a created window.
 */
#include "win32_window.h"

#include "dpi_scale.h"
#include "frame_theme_win32.h"
#include "resource.h"

namespace tandrell::win32 {
namespace {

constexpr wchar_t kWindowClassName[] = L"TANDRELL_HOST_WINDOW";

// Counts Win32Window objects, not native windows, so the class stays registered while an object
// exists that has no window yet.
int liveWindows = 0;

struct WindowClassRegistration {
    bool registered = false;
};

WindowClassRegistration& Registration() {
    static WindowClassRegistration registration;
    return registration;
}

void RegisterWindowClass(WNDPROC procedure) {
    WindowClassRegistration& registration = Registration();
    if (registration.registered) {
        return;
    }
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSW windowClass{};
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(IDI_APP_ICON));
    windowClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    windowClass.lpszClassName = kWindowClassName;
    RegisterClassW(&windowClass);
    registration.registered = true;
}

void UnregisterWindowClass() {
    UnregisterClassW(kWindowClassName, GetModuleHandleW(nullptr));
    // Lets a later Create register the class again.
    Registration().registered = false;
}

// The monitor's DPI from shcore when Windows has it (8.1 and later), else the base DPI.
unsigned MonitorDpi(HMONITOR monitor) {
    using GetDpiForMonitorFn = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
    unsigned dpi = kBaseDpi;
    HMODULE shcore = LoadLibraryW(L"Shcore.dll");
    if (shcore == nullptr) {
        return dpi;
    }
    auto getDpi = reinterpret_cast<GetDpiForMonitorFn>(
        reinterpret_cast<void*>(GetProcAddress(shcore, "GetDpiForMonitor")));
    UINT x = 0;
    UINT y = 0;
    // Only the horizontal DPI is used; a missing function, a failed call or a zero leaves the base
    // DPI.
    if (getDpi != nullptr && SUCCEEDED(getDpi(monitor, 0 /* MDT_EFFECTIVE_DPI */, &x, &y)) && x != 0) {
        dpi = x;
    }
    // Must follow the call, since getDpi points into this library.
    FreeLibrary(shcore);
    return dpi;
}

// Scales the non-client area with the monitor's DPI where Windows offers it (Windows 10 1607 and later).
void TurnOnNonClientDpiScaling(HWND hwnd) {
    HMODULE user32 = LoadLibraryW(L"User32.dll");
    if (user32 == nullptr) {
        return;
    }
    using EnableFn = BOOL(WINAPI*)(HWND);
    // Looked up at run time, so the program still starts on a Windows without this function.
    auto enable = reinterpret_cast<EnableFn>(
        reinterpret_cast<void*>(GetProcAddress(user32, "EnableNonClientDpiScaling")));
    if (enable != nullptr) {
        enable(hwnd);
    }
    FreeLibrary(user32);
}

void SetIcon(HWND hwnd, WPARAM which, int size) {
    HANDLE icon = LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDI_APP_ICON), IMAGE_ICON, size,
                             size, LR_DEFAULTCOLOR);
    if (icon != nullptr) {
        SendMessageW(hwnd, WM_SETICON, which, reinterpret_cast<LPARAM>(icon));
    }
}

bool IsImmersiveColorSetChange(LPARAM lparam) {
    // WM_SETTINGCHANGE may carry no area name, hence the null check before comparing.
    const auto* area = reinterpret_cast<const wchar_t*>(lparam);
    return area != nullptr && lstrcmpW(area, L"ImmersiveColorSet") == 0;
}

}  // namespace

Win32Window::Win32Window() {
    ++liveWindows;
}

Win32Window::~Win32Window() {
    // Lowered before Destroy, which unregisters the class only at a count of zero. Inside this
    // destructor a derived OnDestroying is no longer reached; a derived class that needs it must
    // call Destroy in its own destructor.
    --liveWindows;
    Destroy();
}

bool Win32Window::Create(const std::wstring& title, const Point& origin, const Size& size) {
    // Drops the window of an earlier Create. This object is still counted, so the class survives.
    Destroy();
    RegisterWindowClass(&Win32Window::WindowProc);

    HMONITOR monitor = MonitorFromPoint(POINT{origin.x, origin.y}, MONITOR_DEFAULTTONEAREST);
    unsigned dpi = MonitorDpi(monitor);
    // WM_NCCREATE arrives inside this call and reads the last argument, so window_ is already set
    // when it returns.
    HWND hwnd =
        CreateWindowExW(0, kWindowClassName, title.c_str(), WS_OVERLAPPEDWINDOW, ScaleForDpi(origin.x, dpi),
                        ScaleForDpi(origin.y, dpi), ScaleForDpi(size.width, dpi),
                        ScaleForDpi(size.height, dpi), nullptr, nullptr, GetModuleHandleW(nullptr), this);
    if (hwnd == nullptr) {
        return false;
    }
    ApplyFrameTheme(hwnd);
    // An override of OnCreated that returns false makes Create report failure.
    return OnCreated();
}

bool Win32Window::Show() {
    return ShowWindow(window_, SW_SHOWNORMAL) != FALSE;
}

// Runs again from WM_DESTROY while DestroyWindow is still working, and also at the start of each
// Create, so OnDestroying overrides must tolerate repeated calls and a missing window.
void Win32Window::Destroy() {
    OnDestroying();
    if (window_ != nullptr) {
        HWND hwnd = window_;
        // Cleared first: DestroyWindow sends WM_DESTROY before it returns, and the nested Destroy
        // must find no handle to destroy a second time.
        window_ = nullptr;
        DestroyWindow(hwnd);
    }
    if (liveWindows == 0) {
        UnregisterWindowClass();
    }
}

void Win32Window::AttachContent(HWND content) {
    content_ = content;
    // The parent is set before fitting because a child's position is relative to its parent's
    // client area.
    SetParent(content, window_);
    FitContent();
    SetFocus(content);
}

RECT Win32Window::ClientArea() const {
    RECT area{};
    GetClientRect(window_, &area);
    return area;
}

void Win32Window::FitContent() {
    RECT area = ClientArea();
    MoveWindow(content_, area.left, area.top, area.right - area.left, area.bottom - area.top, TRUE);
}

LRESULT CALLBACK Win32Window::WindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
        auto* window = static_cast<Win32Window*>(create->lpCreateParams);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(window));
        TurnOnNonClientDpiScaling(hwnd);
        // Set here so that handlers of the remaining creation messages can already use window_.
        window->window_ = hwnd;
        return DefWindowProcW(hwnd, message, wparam, lparam);
    }
    auto* window = reinterpret_cast<Win32Window*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (window != nullptr) {
        return window->HandleMessage(hwnd, message, wparam, lparam);
    }
    // Messages that come before WM_NCCREATE find no stored object and get default handling.
    return DefWindowProcW(hwnd, message, wparam, lparam);
}

LRESULT Win32Window::HandleMessage(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_DESTROY:
            // The system is already destroying the window, so Destroy must only do the rest of the
            // clean-up.
            window_ = nullptr;
            Destroy();
            if (quitOnDestroy_) {
                PostQuitMessage(0);
            }
            return 0;
        case WM_DPICHANGED: {
            const auto* suggested = reinterpret_cast<const RECT*>(lparam);
            // Takes the rectangle Windows suggests for the new DPI: edges 100, 50, 900, 650 give a
            // window of 800 by 600 at 100, 50. The resulting WM_SIZE refits the content.
            SetWindowPos(hwnd, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                         suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
            return 0;
        }
        case WM_SIZE:
            // WM_SIZE can arrive before AttachContent has supplied a content window.
            if (content_ != nullptr) {
                FitContent();
            }
            return 0;
        case WM_ACTIVATE:
            if (content_ != nullptr) {
                // Passes keyboard focus on to the content, which would otherwise stay with the
                // frame.
                SetFocus(content_);
            }
            return 0;
        case WM_DWMCOLORIZATIONCOLORCHANGED:
            ApplyFrameTheme(hwnd);
            return 0;
        case WM_SETTINGCHANGE:
            // Windows announces a switch of the application theme this way.
            if (IsImmersiveColorSetChange(lparam)) {
                ApplyFrameTheme(hwnd);
            }
            // Breaks instead of returning, so default handling also sees the setting change.
            break;
        default:
            break;
    }
    return DefWindowProcW(window_, message, wparam, lparam);
}

bool Win32Window::OnCreated() {
    SetIcon(window_, ICON_SMALL, 16);
    SetIcon(window_, ICON_BIG, 32);
    return true;
}

}  // namespace tandrell::win32
