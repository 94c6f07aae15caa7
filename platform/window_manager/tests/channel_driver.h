// Plays the application's side of the window-manager channel on the stub engine: sends calls, waits for their
// answers and records the host's window events.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ue/channels.h"

namespace platform::window_manager::testkit {

// The text form of an answer: the value ("null", "true", ...), "error <code>: <message>" or "notImplemented".
std::string describe(const ue::EncodableValue& value);

class ChannelDriver {
public:
    // Starts a stub engine; `pump` runs the rest of the process's event work (Qt's loop, a message loop).
    explicit ChannelDriver(std::function<void()> pump);
    ~ChannelDriver();

    UePluginRegistrarRef registrar(const char* name = "WindowManagerPlugin");
    std::string call(const std::string& method, ue::EncodableValue arguments = {});
    // Runs queued work until done() holds; false after a generous deadline.
    bool runUntil(const std::function<bool()>& done);
    // Events received so far, then cleared.
    std::vector<std::string> takeEvents();
    // Runs until an event named `name` has arrived.
    bool waitForEvent(const std::string& name);

private:
    std::function<void()> pump_;
    UeProjectRef project_;
    UeViewControllerRef controller_;
    UeEngineRef engine_;
    std::unique_ptr<ue::BinaryMessenger> app_;
    std::vector<std::string> events_;
};

}  // namespace platform::window_manager::testkit
