// The Qt engine's part of the C interface: starting the engine over an application library.
#include <dlfcn.h>

#include <QApplication>
#include <QThread>
#include <cstdio>
#include <string>

#include "../engine/engine_base.h"
#include "qt_engine.h"

namespace {

int liveControllers = 0;
QApplication* ownedApplication = nullptr;

// The engine owns the process's one QApplication unless the program made its own.
bool ensureApplication() {
    if (QCoreApplication::instance() != nullptr) {
        if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) {
            std::fprintf(stderr, "ue: the process has a QCoreApplication; widgets need a QApplication\n");
            return false;
        }
        return true;
    }
    static std::string program = ue::engine::programPath();
    static int argc = 1;
    static char* argv[] = {program.data(), nullptr};
    ownedApplication = new QApplication(argc, argv);
    return true;
}

// Loads "<project folder>/app.so" by its absolute path, so neither the current directory nor a library search
// path can supply it. Functions are bound when first called, not all before the window can show: the library
// and the hundred libraries it brings import some ten thousand, and the first screens call few of them. The
// library is linked with every symbol resolved, so only a broken installation can miss one.
UeAppMain loadApplication(const UeProject& project) {
    std::string path = ue::engine::resolveProjectFolder(project.folder) + "/app.so";
    void* library = dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (library == nullptr) {
        std::fprintf(stderr, "ue: cannot load the application library: %s\n", dlerror());
        return nullptr;
    }
    auto appMain = reinterpret_cast<UeAppMain>(dlsym(library, UE_APP_MAIN_SYMBOL));
    if (appMain == nullptr) {
        std::fprintf(stderr, "ue: %s has no entry point %s\n", path.c_str(), UE_APP_MAIN_SYMBOL);
        dlclose(library);
    }
    return appMain;  // the library stays loaded for the rest of the process
}

}  // namespace

extern "C" {

UE_EXPORT UeViewControllerRef ue_view_controller_create(int width, int height, UeProjectRef project) {
    auto* controller = new UeViewController;
    ++liveControllers;
    if (project == nullptr || !ensureApplication()) {
        return controller;
    }
    if (UeAppMain appMain = loadApplication(*project)) {
        controller->engine = std::make_unique<ue::qt::QtEngine>(width, height, *project, appMain);
    }
    return controller;
}

UE_EXPORT void ue_view_controller_destroy(UeViewControllerRef controller) {
    if (controller == nullptr) {
        return;
    }
    delete controller;
    if (--liveControllers == 0 && ownedApplication != nullptr) {
        delete ownedApplication;
        ownedApplication = nullptr;
    }
}

UE_EXPORT int ue_run_main_loop(void) {
    return QCoreApplication::instance() ? QCoreApplication::exec() : 1;
}

UE_EXPORT void ue_quit_main_loop(int exit_code) {
    QCoreApplication* application = QCoreApplication::instance();
    if (application == nullptr) {
        return;
    }
    if (QThread::currentThread() == application->thread()) {
        QCoreApplication::exit(exit_code);
        return;
    }
    // From another thread: the loop ends when the main thread next takes events (at once when it is running,
    // when it starts otherwise).
    QMetaObject::invokeMethod(
        application, [exit_code] { QCoreApplication::exit(exit_code); }, Qt::QueuedConnection);
}

}  // extern "C"
