// The window frame's dark or light colours: the system's application theme until the application chooses,
// then the application's choice for the rest of the process. Portable; the Windows calls sit behind the port.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace tandrell::win32 {

// DWM window attributes and the COLORREF values (0x00BBGGRR) of the frame.
constexpr uint32_t kAttributeImmersiveDarkMode = 20;
constexpr uint32_t kAttributeImmersiveDarkModeOld = 19;  // older Windows 10 releases
constexpr uint32_t kAttributeBorderColor = 34;
constexpr uint32_t kAttributeCaptionColor = 35;
constexpr uint32_t kAttributeTextColor = 36;
constexpr uint32_t kDarkCaptionColor = 0x001B0B04;   // RGB(4, 11, 27)
constexpr uint32_t kLightCaptionColor = 0x00FCF5F3;  // RGB(243, 245, 252)
constexpr uint32_t kWhite = 0x00FFFFFF;

struct FrameAttribute {
    uint32_t attribute;
    uint32_t value;
    bool operator==(const FrameAttribute&) const = default;
};

// The five attribute writes, in the order they are made.
std::array<FrameAttribute, 5> FrameColorAttributes(bool dark);

class FrameThemePort {
public:
    virtual ~FrameThemePort() = default;
    // The system's "AppsUseLightTheme" value; none when it is missing or not a DWORD.
    virtual std::optional<uint32_t> ReadAppsUseLightTheme() = 0;
    // Results are ignored: older releases reject some attributes.
    virtual void SetWindowAttribute(void* window, uint32_t attribute, uint32_t value) = 0;
};

class FrameTheme {
public:
    explicit FrameTheme(FrameThemePort& port) : port_(port) {}

    // The application's choice when it made one, else the system's setting; nothing when that is unreadable.
    void Apply(void* window);
    // Records the application's choice for good; applies it at once when a window is given.
    void SetAppChoice(bool dark, void* window);
    void SetColors(bool dark, void* window);

private:
    FrameThemePort& port_;
    bool appChose_ = false;
    bool appDark_ = false;
};

}  // namespace tandrell::win32
