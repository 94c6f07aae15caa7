// The host's top-level window as the plugin drives it; one port per desktop.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace platform::window_manager {

struct WindowOptions {
    std::optional<int> width;
    std::optional<int> height;
    std::optional<int> minimumWidth;
    std::optional<int> minimumHeight;
    bool center = false;
    std::optional<std::string> title;         // UTF-8
    std::optional<uint32_t> backgroundColor;  // 0xAARRGGBB
    std::optional<bool> skipTaskbar;
};

class WindowPort {
public:
    // Receives the names of channel_contract.h's events, on the main thread.
    using EventSink = std::function<void(const char* event)>;

    virtual ~WindowPort() = default;

    // Whether the top-level window exists (it may come and go with the engine's view).
    virtual bool available() const = 0;
    virtual void setEventSink(EventSink sink) = 0;

    virtual void applyOptions(const WindowOptions& options) = 0;
    virtual void show() = 0;
    virtual void hide() = 0;
    // Shows and restores the window when needed, raises it and gives it the keyboard focus.
    virtual void focus() = 0;
    virtual void minimize() = 0;
    virtual bool isFocused() const = 0;
    virtual bool isVisible() const = 0;
    virtual bool isMinimized() const = 0;
    virtual void setPreventClose(bool prevent) = 0;
    virtual void setBackgroundColor(uint32_t argb) = 0;
    // False when the bytes hold no usable icon.
    virtual bool setIcon(const std::vector<uint8_t>& ico) = 0;
};

}  // namespace platform::window_manager
