// What every engine has: its queue, its messengers, its plugin registrars and its project.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "messaging.h"
#include "task_queue.h"
#include "ue/embedding.h"

struct UeProject {
    std::string folder;
    std::vector<std::string> arguments;
};

struct UePluginRegistrar {
    UeEngine* engine;
    std::string name;
    std::vector<UeRegistrarDestroyed> onDestroyed;
};

// The engine's root view: the native handle is an HWND (stub engine on Windows) or the root QWidget* (Qt
// engine).
struct UeView {
    void* native = nullptr;
};

struct UeEngine {
    explicit UeEngine(std::function<void()> wake) : queue(std::move(wake)), messaging(queue) {}
    virtual ~UeEngine() = default;
    UeEngine(const UeEngine&) = delete;
    UeEngine& operator=(const UeEngine&) = delete;

    virtual void reloadSystemFonts() = 0;
    virtual void setNextFrameCallback(void (*callback)(void*), void* user) = 0;
    virtual UeView* view() = 0;
    virtual void forceRedraw() = 0;

    UePluginRegistrar* registrar(const char* name);
    // Tells the plugins, then makes the messengers inert and drops queued work. Call first when stopping.
    void shutdown();

    ue::engine::TaskQueue queue;
    ue::engine::Messaging messaging;
    std::vector<std::unique_ptr<UePluginRegistrar>> registrars;
};

struct UeViewController {
    std::unique_ptr<UeEngine> engine;  // none when the engine could not start
};

namespace ue::engine {

// The running program's own file, UTF-8.
std::string programPath();
// The folder of the running program (never the current directory), UTF-8, without a trailing separator.
std::string programFolder();
// A relative project folder is taken relative to the program's folder.
std::string resolveProjectFolder(const std::string& folder);
bool isDirectory(const std::string& path);

}  // namespace ue::engine
