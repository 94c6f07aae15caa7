// The stub engine: the embedding's C interface without Qt, its application side played by a script.
#include "ue/stub_engine.h"

#include <cstdlib>
#include <memory>
#include <string>

#include "../engine/engine_base.h"
#include "script_runner.h"
#include "stub_log.h"
#include "ue/channels/standard_message_codec.h"
#include "value_text.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace ue::stub {
namespace {

#ifdef _WIN32
// Numbers from WM_APP up are left to applications, so this cannot clash with a system message.
constexpr UINT kWakeMessage = WM_APP + 0x75;
constexpr wchar_t kViewClass[] = L"UeStubView";
#endif

// Unset, empty and "0" count as off; anything else, even "false", counts as on.
bool envFlag(const char* name) {
    const char* value = std::getenv(name);
    return value && *value && std::string(value) != "0";
}

// Falls back to hex when the message is not in the standard codec's format, so messages in other
// formats can be logged too.
std::string messageText(const UeMessage& message) {
    try {
        auto value = StandardMessageCodec::instance().decodeMessage(message.message, message.message_size);
        return formatValue(*value);
    } catch (const DecodeError&) {
        return "bytes " + toHex(message.message, message.message_size);
    }
}

}  // namespace

// An engine whose frames are a grey fill or merely a counter, and whose application side is a log
// plus an optional script. Work passes through the inherited queue: on Windows a message to the
// view window runs it, elsewhere the host has to call ue_stub_engine_run_pending.
class StubEngine : public UeEngine {
public:
    StubEngine(int width, int height, std::vector<std::string> arguments)
        : UeEngine([this] { wake(); }), arguments_(std::move(arguments)) {
        createWindows(width, height);
        UeMessenger* app = messaging.appSide();
        // Reached for channels on which the script does not listen. The empty answer lets the
        // host's reply run instead of staying pending.
        app->fallback = [this](UeMessenger* side, const UeMessage& message) {
            log_.line("message " + std::string(message.channel) + " " + messageText(message));
            ue_messenger_send_response(side, message.response_handle, nullptr, 0);
        };
        const char* script = std::getenv("UE_STUB_SCRIPT");
        if (script && *script) {
            script_ = std::make_unique<ScriptRunner>(app, log_, actions());
            script_->load(script);
            // Posted, not called, so the script starts only when the queue first runs, after the
            // host has received its engine.
            queue.post([this] { script_->advance(); });
        }
    }

    ~StubEngine() override {
        // The script goes first, and shutdown then drops the handlers and replies that still point
        // to it. Nothing may run the queue between the two.
        script_.reset();
        shutdown();
#ifdef _WIN32
        // Destroyed separately from the parking window, because a host that adopted the view has
        // moved it out of there.
        if (view_.native)
            DestroyWindow(static_cast<HWND>(view_.native));
        if (parking_)
            DestroyWindow(parking_);
#endif
    }

    void reloadSystemFonts() override {
        log_.line("fonts reloaded");
    }

    void setNextFrameCallback(void (*callback)(void*), void* user) override {
        nextFrame_ = callback;
        nextFrameUser_ = user;
    }

    UeView* view() override {
        return &view_;
    }

    void forceRedraw() override {
        queue.post([this] {
#ifdef _WIN32
            HWND hwnd = static_cast<HWND>(view_.native);
            // False while the view sits in the parking window: it has WS_VISIBLE itself, but its
            // parent is hidden.
            if (IsWindowVisible(hwnd)) {
                RedrawWindow(hwnd, nullptr, nullptr,
                             RDW_INVALIDATE | RDW_UPDATENOW);  // paints, then frameDrawn
                return;
            }
#endif
            frameDrawn();  // not on screen yet: the frame is drawn off screen
        });
    }

    // Counts the frame first, so that hasFrame already holds when the script resumes. The script
    // continues directly, while the host's callback is posted because this may be running inside
    // WM_PAINT; the log therefore shows "frame", then the script's next lines, then whatever the
    // callback causes.
    void frameDrawn() {
        ++frames_;
        log_.line("frame");
        if (nextFrame_) {
            auto callback = nextFrame_;
            void* user = nextFrameUser_;
            // One call per registration; emptied before the task runs, so the callback may set the
            // next one.
            nextFrame_ = nullptr;
            queue.post([callback, user] { callback(user); });
        }
        if (script_)
            script_->onFrame();
    }

private:
    // PostMessageW works from any thread. Without a window this does nothing, and tasks wait until
    // someone runs the queue.
    void wake() {
#ifdef _WIN32
        if (view_.native)
            PostMessageW(static_cast<HWND>(view_.native), kWakeMessage, 0, 0);
#endif
    }

    // close and quit stay empty outside Windows, which makes ScriptRunner report these commands as
    // script errors.
    ScriptActions actions() {
        ScriptActions actions;
        actions.hasFrame = [this] {
            return frames_ > 0;
        };
        actions.arguments = [this] {
            return arguments_;
        };
#ifdef _WIN32
        actions.close = [this] {
            // Goes to the outermost window, the host's once it has adopted the view. Posted, so
            // the window cannot close while the script's command is still running.
            PostMessageW(GetAncestor(static_cast<HWND>(view_.native), GA_ROOT), WM_CLOSE, 0, 0);
        };
        actions.quit = [](int code) {
            PostQuitMessage(code);
        };
#endif
        return actions;
    }

#ifdef _WIN32
    static LRESULT CALLBACK windowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
        auto* engine = reinterpret_cast<StubEngine*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        // Both windows share this procedure. The parking window has no engine pointer, and neither
        // has the view while it is being created, so their messages take the default path.
        if (engine && hwnd == engine->view_.native) {
            if (message == kWakeMessage) {
                engine->queue.runPending();
                return 0;
            }
            if (message == WM_PAINT) {
                PAINTSTRUCT paint;
                // BeginPaint marks the area as painted; without it Windows would keep sending
                // WM_PAINT.
                HDC dc = BeginPaint(hwnd, &paint);
                FillRect(dc, &paint.rcPaint, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
                EndPaint(hwnd, &paint);
                // After EndPaint, so the frame is complete when the script hears of it.
                engine->frameDrawn();
                return 0;
            }
        }
        return DefWindowProcW(hwnd, message, wparam, lparam);
    }

    void createWindows(int width, int height) {
        HINSTANCE instance = GetModuleHandleW(nullptr);
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = &StubEngine::windowProc;
        windowClass.hInstance = instance;
        windowClass.lpszClassName = kViewClass;
        windowClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
        RegisterClassW(&windowClass);  // fails harmlessly when already registered
        // The view is a child window; until the host adopts it, it lives in a hidden parking window.
        parking_ = CreateWindowExW(0, kViewClass, L"", WS_OVERLAPPED, 0, 0, width, height, nullptr, nullptr,
                                   instance, nullptr);
        HWND view = CreateWindowExW(0, kViewClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, width,
                                    height, parking_, nullptr, instance, nullptr);
        SetWindowLongPtrW(view, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        view_.native = view;
    }

    HWND parking_ = nullptr;
#else
    void createWindows(int, int) {}
#endif

    // Declared before script_, which holds a reference to it and so must be destroyed first.
    StubLog log_;
    std::vector<std::string> arguments_;
    UeView view_;
    std::unique_ptr<ScriptRunner> script_;
    void (*nextFrame_)(void*) = nullptr;
    void* nextFrameUser_ = nullptr;
    // Frames drawn so far, on screen or off; the script's frame command only asks whether there
    // was one.
    int frames_ = 0;
};

}  // namespace ue::stub

extern "C" {

// Returns a controller in every case; a missing project, UE_STUB_FAIL or a missing folder shows
// only in its engine being empty.
UE_EXPORT UeViewControllerRef ue_view_controller_create(int width, int height, UeProjectRef project) {
    auto* controller = new UeViewController;
    if (project == nullptr || ue::stub::envFlag("UE_STUB_FAIL")) {
        return controller;
    }
    std::string folder = ue::engine::resolveProjectFolder(project->folder);
    if (!ue::engine::isDirectory(folder)) {
        std::fprintf(stderr, "ue: no project folder %s\n", folder.c_str());
        return controller;
    }
    controller->engine = std::make_unique<ue::stub::StubEngine>(width, height, project->arguments);
    return controller;
}

UE_EXPORT void ue_view_controller_destroy(UeViewControllerRef controller) {
    delete controller;
}

UE_EXPORT int ue_run_main_loop(void) {
#ifdef _WIN32
    MSG message;
    // GetMessageW gives 0 for WM_QUIT and -1 on failure, so the comparison ends the loop for both.
    // After WM_QUIT, wParam holds the exit code.
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return int(message.wParam);
#else
    return 0;
#endif
}

UE_EXPORT void ue_quit_main_loop(int exit_code) {
#ifdef _WIN32
    // The quit message goes to the calling thread's own queue, so call this on the thread that
    // runs the main loop.
    PostQuitMessage(exit_code);
#else
    (void)exit_code;
#endif
}

// The messenger belongs to the engine; callers must not free it.
UE_EXPORT UeMessengerRef ue_stub_engine_get_app_messenger(UeEngineRef engine) {
    return engine ? engine->messaging.appSide() : nullptr;
}

// Runs one pass and returns the number of tasks run. A message and its reply need two passes: the
// first delivers and, if the handler answers at once, queues the reply; the second runs it. Call
// again until it returns 0 to settle everything.
UE_EXPORT int ue_stub_engine_run_pending(UeEngineRef engine) {
    return engine ? engine->queue.runPending() : 0;
}

}  // extern "C"
