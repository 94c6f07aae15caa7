// The Linux host: starts the engine on the application in the folder "data" beside the program, on the
// engine's own top-level window, and runs the engine's loop until the window closes.
#include <vector>

#include "engine_host_window.h"

int main(int argc, char** argv) {
    // Relative, so the engine takes it beside the program and never from the current directory.
    UeProjectRef project = ue_project_create("data");
    std::vector<const char*> arguments(argv + 1, argv + argc);
    ue_project_set_entry_arguments(project, static_cast<int>(arguments.size()), arguments.data());

    int code = 1;
    {
        tandrell::host::EngineHostWindow window(project);
        if (window.Create("tandrell", {10, 10, 1280, 720})) {
            code = ue_run_main_loop();
        }
    }
    ue_project_destroy(project);
    return code;
}
