// The Linux host: starts the engine over the folder "data" beside the program, answers the window-chrome
// channel and shows the engine's window with its first frame.
#include <QWidget>
#include <cstdio>
#include <vector>

#include "ue/channels/binary_messenger.h"
#include "ue/embedding.h"
#include "window_chrome_channel.h"

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;

void showWindow(void* user) {
    auto* window = static_cast<QWidget*>(user);
    window->show();
    std::printf("tandrell: window shown\n");
    std::fflush(stdout);
}

int run(UeViewControllerRef controller) {
    UeEngineRef engine = ue_view_controller_get_engine(controller);
    UeViewRef view = ue_view_controller_get_view(controller);
    if (engine == nullptr || view == nullptr) {
        return 1;
    }
    auto* window = static_cast<QWidget*>(ue_view_get_native_window(view));
    window->setWindowTitle(QStringLiteral("tandrell"));
    window->move(10, 10);

    ue::BinaryMessenger messenger(ue_engine_get_messenger(engine));
    tandrell::host::WindowChromeChannel chrome(&messenger, [](bool dark) {
        std::printf("tandrell: window chrome dark=%s\n", dark ? "true" : "false");
        std::fflush(stdout);
    });
    ue_engine_set_next_frame_callback(engine, &showWindow, window);
    ue_view_controller_force_redraw(controller);
    return ue_run_main_loop();
}

}  // namespace

int main(int argc, char** argv) {
    UeProjectRef project = ue_project_create("data");
    std::vector<const char*> arguments(argv + 1, argv + argc);
    ue_project_set_entry_arguments(project, int(arguments.size()), arguments.data());
    UeViewControllerRef controller = ue_view_controller_create(kWidth, kHeight, project);
    int code = run(controller);
    ue_view_controller_destroy(controller);
    ue_project_destroy(project);
    return code;
}
