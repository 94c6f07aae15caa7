// The Windows host program: prepares the process, starts the engine on the application in "data" beside the
// program and runs the message loop until the main window is destroyed.
#include <objbase.h>
#include <windows.h>

#include "engine_host_window.h"
#include "utils.h"

int APIENTRY wWinMain(HINSTANCE, HINSTANCE, wchar_t*, int) {
    using namespace tandrell::win32;
    AttachDiagnosticConsole();
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

    // Relative, so the engine takes it beside the program and never from the current directory.
    EngineProject project{"data", ReadCommandLineArguments()};

    EngineHostWindow window(project);
    if (!window.Create(L"tandrell", {10, 10}, {1280, 720})) {
        return EXIT_FAILURE;
    }
    window.SetQuitOnDestroy(true);

    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }

    CoUninitialize();
    return EXIT_SUCCESS;
}
