#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <ue/channels/binary_messenger.h>
#include <ue/channels/event_channel.h>
#include <ue/channels/method_channel.h>
#include <QCoro/QCoroTask>

#include "veltrac/gesture_result.h"
#include "veltrac/screen_info.h"

namespace tandrell::veltrac {

inline constexpr const char* kMethodChannelName = "com.orbemind.veltrac";
inline constexpr const char* kEventChannelName = "com.orbemind.veltrac/events";

// One listen on the plugin's event channel: true for each "onServiceConnected" event, false for any other.
// Destroying it cancels the listen.
class ConnectionStream {
public:
    struct Listener {
        std::function<void(bool connected)> onValue;
        std::function<void(const std::string& error)> onError;
    };
    ConnectionStream(ue::BinaryMessenger* messenger, Listener listener);

private:
    std::unique_ptr<ue::EventSubscription> subscription_;
};

// The application's face of the remote-input plugin. Coordinates and distances travel as reals (pixels of the
// virtual desktop); durations, ticks and repeats as integers. Error answers of the plugin become values;
// "not implemented" propagates as MissingPluginException.
class Veltrac {
public:
    // The process-wide facade over the application's messenger.
    static Veltrac& instance();

    // A facade over a given messenger (null: every call fails as not implemented).
    explicit Veltrac(ue::BinaryMessenger* messenger);
    virtual ~Veltrac() = default;
    Veltrac(const Veltrac&) = delete;
    Veltrac& operator=(const Veltrac&) = delete;

    virtual QCoro::Task<GestureResult> tap(double x, double y);
    virtual QCoro::Task<GestureResult> doubleTap(double x, double y);
    virtual QCoro::Task<GestureResult> longPress(std::int64_t duration, double x, double y);
    virtual QCoro::Task<GestureResult> rightClick(double x, double y);
    virtual QCoro::Task<GestureResult> middleClick(double x, double y);
    virtual QCoro::Task<GestureResult> mouseWheel(double x, double y, double deltaX, double deltaY,
                                                  std::int64_t ticksX, std::int64_t ticksY, std::string unit);
    virtual QCoro::Task<GestureResult> swipe(double startX, double startY, double endX, double endY,
                                             std::int64_t duration);
    virtual QCoro::Task<GestureResult> scroll(double startX, double startY, double endX, double endY,
                                              std::int64_t duration);
    virtual QCoro::Task<GestureResult> drag(double startX, double startY, double endX, double endY,
                                            std::int64_t duration);
    virtual QCoro::Task<GestureResult> pinch(double centerX, double centerY, double distance);
    virtual QCoro::Task<GestureResult> zoom(double centerX, double centerY, double distance);
    virtual QCoro::Task<GestureResult> inputText(std::string text);
    virtual QCoro::Task<GestureResult> pressKey(std::string key, std::vector<std::string> modifiers,
                                                std::int64_t repeat);

    // The key actions without arguments ("clearText" ... "pressVolumeDown"), by method name.
    virtual QCoro::Task<GestureResult> keyAction(std::string method);
    static bool isKeyAction(std::string_view method);

    QCoro::Task<GestureResult> clearText() { return keyAction("clearText"); }
    QCoro::Task<GestureResult> pasteText() { return keyAction("pasteText"); }
    QCoro::Task<GestureResult> pressBack() { return keyAction("pressBack"); }
    QCoro::Task<GestureResult> pressHome() { return keyAction("pressHome"); }
    QCoro::Task<GestureResult> pressRecents() { return keyAction("pressRecents"); }
    QCoro::Task<GestureResult> pressNotifications() { return keyAction("pressNotifications"); }
    QCoro::Task<GestureResult> pressQuickSettings() { return keyAction("pressQuickSettings"); }
    QCoro::Task<GestureResult> pressPowerDialog() { return keyAction("pressPowerDialog"); }
    QCoro::Task<GestureResult> pressEnter() { return keyAction("pressEnter"); }
    QCoro::Task<GestureResult> pressBackspace() { return keyAction("pressBackspace"); }
    QCoro::Task<GestureResult> pressForwardDelete() { return keyAction("pressForwardDelete"); }
    QCoro::Task<GestureResult> pressTab() { return keyAction("pressTab"); }
    QCoro::Task<GestureResult> pressEscape() { return keyAction("pressEscape"); }
    QCoro::Task<GestureResult> pressSpace() { return keyAction("pressSpace"); }
    QCoro::Task<GestureResult> pressArrowUp() { return keyAction("pressArrowUp"); }
    QCoro::Task<GestureResult> pressArrowDown() { return keyAction("pressArrowDown"); }
    QCoro::Task<GestureResult> pressArrowLeft() { return keyAction("pressArrowLeft"); }
    QCoro::Task<GestureResult> pressArrowRight() { return keyAction("pressArrowRight"); }
    QCoro::Task<GestureResult> pressVolumeUp() { return keyAction("pressVolumeUp"); }
    QCoro::Task<GestureResult> pressVolumeDown() { return keyAction("pressVolumeDown"); }

    // The primary screen, or nothing when the plugin answers with an error or with no value.
    virtual QCoro::Task<std::optional<ScreenInfo>> getScreenSize();
    QCoro::Task<bool> isPermissionGranted();
    QCoro::Task<bool> openAccessibilitySettings();
    QCoro::Task<bool> requestPermission();

    // A new listen on the event channel for each call.
    std::unique_ptr<ConnectionStream> connectionStream(ConnectionStream::Listener listener);

protected:
    QCoro::Task<GestureResult> executeGesture(std::string method, ue::EncodableMap arguments);

private:
    QCoro::Task<ue::EncodableValue> invoke(std::string method, std::unique_ptr<ue::EncodableValue> arguments);
    QCoro::Task<bool> queryBool(std::string method);

    ue::BinaryMessenger* messenger_;
};

// Builds a ScreenInfo from the plugin's answer map; throws std::invalid_argument for a value of the wrong
// kind.
ScreenInfo screenInfoFromMap(const ue::EncodableMap& map);

}  // namespace tandrell::veltrac
