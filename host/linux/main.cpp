// The Linux host: starts the engine on the application in the folder "data" beside the program, on the
// engine's own top-level window, and runs the engine's loop until the window closes, the application quits
// or the program is asked to end by a signal.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <thread>
#include <vector>

#include "engine_host_window.h"

namespace {

int wakePipe[2] = {-1, -1};
constexpr char kQuit = 'q';
constexpr char kStop = 's';

void onEndSignal(int) {
    const int saved = errno;
    [[maybe_unused]] const ssize_t written = write(wakePipe[1], &kQuit, 1);
    errno = saved;
}

// SIGINT, SIGTERM and SIGHUP end the loop with code 0, as the tray's quit does: the program then takes itself
// apart in order instead of dying half-way. The handler only writes to a pipe; a thread of its own passes
// the request to the loop. The handlers stay for the rest of the run, so a signal during the teardown is
// taken as already answered.
class QuitOnEndSignals {
public:
    QuitOnEndSignals() {
        if (pipe2(wakePipe, O_CLOEXEC) != 0) {
            return;
        }
        watcher_ = std::thread([] {
            char byte = 0;
            for (;;) {
                const ssize_t got = read(wakePipe[0], &byte, 1);
                if (got < 0 && errno == EINTR) {
                    continue;
                }
                if (got != 1 || byte == kStop) {
                    return;
                }
                ue_quit_main_loop(0);
            }
        });
        struct sigaction action {};
        action.sa_handler = onEndSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
            sigaction(signal, &action, nullptr);
        }
    }
    // Before the engine goes: the watcher must not reach for it afterwards.
    ~QuitOnEndSignals() {
        if (watcher_.joinable()) {
            [[maybe_unused]] const ssize_t written = write(wakePipe[1], &kStop, 1);
            watcher_.join();
        }
    }

private:
    std::thread watcher_;
};

}  // namespace

int main(int argc, char** argv) {
    // Relative, so the engine takes it beside the program and never from the current directory.
    UeProjectRef project = ue_project_create("data");
    std::vector<const char*> arguments(argv + 1, argv + argc);
    ue_project_set_entry_arguments(project, static_cast<int>(arguments.size()), arguments.data());

    int code = 1;
    {
        tandrell::host::EngineHostWindow window(project);
        if (window.Create("tandrell", {10, 10, 1280, 720})) {
            QuitOnEndSignals endSignals;
            code = ue_run_main_loop();
        }
    }
    ue_project_destroy(project);
    return code;
}
