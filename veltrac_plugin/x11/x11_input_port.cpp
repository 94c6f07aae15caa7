/*
 * Plays Windows-style input records on an X server through XTest and answers the port's queries
 * over the same connection. Virtual keys become keysyms and then keycodes; Unicode units are
 * joined into code points and typed on unused keycodes that are remapped as needed. The calls that
 * use the display hold mutex_ from start to end, and the private helpers rely on that lock and
 * must not take it again. Without a display those calls fall back to 0, false, -1 or the default
 * DPI.
 */
#include "x11_input_port.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xresource.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xrandr.h>
#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "veltrac/input_synthesizer.h"
#include "x11_keysyms.h"

namespace veltrac_plugin {
namespace {

// The Shift flag as VkKeyScan reports it: bit 0 of the high byte, above the virtual key.
constexpr int16_t kShiftBit = 0x100;

bool isHighSurrogate(uint16_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}
bool isLowSurrogate(uint16_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// Control characters as the keys that type them; other code points as Unicode keysyms.
KeySym keysymForCodePoint(char32_t cp) {
    switch (cp) {
        case 0x08:
            return XK_BackSpace;
        case 0x09:
            return XK_Tab;
        case 0x0A:
        case 0x0D:
            return XK_Return;
        case 0x1B:
            return XK_Escape;
        default:
            break;
    }
    // Printable ASCII and Latin-1 keysyms equal their code points, so é is simply 0xE9. The rest
    // take the Unicode offset: U+20AC becomes 0x010020AC.
    if ((cp >= 0x20 && cp <= 0x7E) || (cp >= 0xA0 && cp <= 0xFF)) {
        return cp;
    }
    return 0x01000000 | cp;
}

}  // namespace

// With a null name Xlib reads DISPLAY. A failed open leaves display_ null and throws nothing, so
// the methods check it before they use it.
X11InputPort::X11InputPort(const char* displayName) : display_(XOpenDisplay(displayName)) {}

X11InputPort::~X11InputPort() {
    if (display_ == nullptr) {
        return;
    }
    // The keyboard mapping belongs to the server and outlives this connection, so the borrowed
    // keycodes are emptied again. nextSpare_ counts presses and may run past the list: three
    // characters on two spare codes restore both, one character restores only the first.
    for (size_t i = 0; i < std::min(nextSpare_, spare_.size()); ++i) {
        KeySym none = NoSymbol;
        XChangeKeyboardMapping(display_, static_cast<int>(spare_[i]), 1, &none, 1);
    }
    XSync(display_, False);
    XCloseDisplay(display_);
}

int X11InputPort::systemMetric(SystemMetric metric) {
    std::lock_guard lock(mutex_);
    if (display_ == nullptr) {
        return 0;
    }
    const int screen = DefaultScreen(display_);
    int width = 0;
    int height = 0;
    switch (metric) {
        case SystemMetric::ScreenWidth:
            primarySize(width, height);
            return width;
        case SystemMetric::ScreenHeight:
            primarySize(width, height);
            return height;
        case SystemMetric::VirtualScreenLeft:
        case SystemMetric::VirtualScreenTop:
            // The root window starts at (0, 0), so an X screen has no negative coordinates.
            return 0;
        case SystemMetric::VirtualScreenWidth:
            return DisplayWidth(display_, screen);
        case SystemMetric::VirtualScreenHeight:
            return DisplayHeight(display_, screen);
    }
    return 0;
}

// The primary output's size; the whole screen when the server names no primary output.
void X11InputPort::primarySize(int& width, int& height) {
    const int screen = DefaultScreen(display_);
    // Starts from the whole screen, so that a failed query further down still leaves a usable
    // size.
    width = DisplayWidth(display_, screen);
    height = DisplayHeight(display_, screen);
    const Window root = RootWindow(display_, screen);
    // The Current variant returns the configuration the server already holds and does not probe
    // the outputs again, which can be slow.
    XRRScreenResources* resources = XRRGetScreenResourcesCurrent(display_, root);
    if (resources == nullptr) {
        return;
    }
    RROutput primary = XRRGetOutputPrimary(display_, root);
    // With no primary output named, the first connected output that has a CRTC, and so shows a
    // picture, takes its place. The size of the whole screen remains only if there is none.
    for (int i = 0; primary == None && i < resources->noutput; ++i) {
        XRROutputInfo* info = XRRGetOutputInfo(display_, resources, resources->outputs[i]);
        if (info != nullptr && info->connection == RR_Connected && info->crtc != None) {
            primary = resources->outputs[i];
        }
        XRRFreeOutputInfo(info);
    }
    if (primary != None) {
        XRROutputInfo* output = XRRGetOutputInfo(display_, resources, primary);
        if (output != nullptr && output->crtc != None) {
            if (XRRCrtcInfo* crtc = XRRGetCrtcInfo(display_, resources, output->crtc)) {
                if (crtc->width > 0 && crtc->height > 0) {
                    width = static_cast<int>(crtc->width);
                    height = static_cast<int>(crtc->height);
                }
                XRRFreeCrtcInfo(crtc);
            }
        }
        XRRFreeOutputInfo(output);
    }
    XRRFreeScreenResources(resources);
}

bool X11InputPort::setCursorPos(int x, int y) {
    std::lock_guard lock(mutex_);
    if (display_ == nullptr) {
        return false;
    }
    // With None as the source window the pointer moves wherever it is, and with the root window as
    // the destination x and y are absolute. The sync lets a query made afterwards see the new
    // position.
    XWarpPointer(display_, None, DefaultRootWindow(display_), 0, 0, 0, 0, x, y);
    XSync(display_, False);
    return true;
}

unsigned X11InputPort::sendInput(std::span<const InputRecord> records) {
    std::lock_guard lock(mutex_);
    if (display_ == nullptr) {
        return 0;
    }
    unsigned inserted = 0;
    for (const InputRecord& record : records) {
        const bool ok =
            record.type == InputRecord::Type::Mouse ? sendMouse(record.mouse) : sendKey(record.key);
        if (!ok) {
            break;  // like the system call: the records after a refused one are not injected
        }
        ++inserted;
    }
    // Xlib only queues the requests; the sync waits until the server has handled them, so the
    // input has taken effect when the call returns.
    XSync(display_, False);
    return inserted;
}

bool X11InputPort::sendMouse(const MouseRecord& m) {
    using namespace mouse_flags;
    auto click = [&](unsigned button, bool down) {
        return XTestFakeButtonEvent(display_, button, down, 0) != 0;
    };
    // Each bit of kAbsoluteMove has to be set; a record with only some of them goes on to the
    // switch.
    if ((m.flags & kAbsoluteMove) == kAbsoluteMove) {
        const int screen = DefaultScreen(display_);
        // Turns the record's normalised coordinates back into pixels. The size used must be the
        // one systemMetric reports for the virtual screen, or the pointer would land beside the
        // target.
        const auto x = pixelFromNormalised(m.dx, DisplayWidth(display_, screen));
        const auto y = pixelFromNormalised(m.dy, DisplayHeight(display_, screen));
        return XTestFakeMotionEvent(display_, screen, static_cast<int>(x), static_cast<int>(y), 0) != 0;
    }
    // The flags are matched as a whole, so a record that combines two button actions is refused. X
    // numbers the buttons 1 for left, 2 for middle and 3 for right.
    switch (m.flags) {
        case kLeftDown:
            return click(1, true);
        case kLeftUp:
            return click(1, false);
        case kMiddleDown:
            return click(2, true);
        case kMiddleUp:
            return click(2, false);
        case kRightDown:
            return click(3, true);
        case kRightUp:
            return click(3, false);
        case kWheel:
        case kHorizontalWheel: {
            // X turns the wheel in whole notches: buttons 4/5 (up/down) and 6/7 (left/right).
            const auto amount = static_cast<int32_t>(m.mouseData);
            const bool vertical = m.flags == kWheel;
            const unsigned button = vertical ? (amount > 0 ? 4 : 5) : (amount > 0 ? 7 : 6);
            // Anything short of a full notch still turns one, larger amounts are rounded down, and
            // zero turns none. Taking kWheelDelta as 120, an amount of 60 gives 1 and 250 gives 2.
            // llabs widens first, so even the smallest int32_t has an absolute value.
            const int64_t notches = amount == 0 ? 0 : std::max<int64_t>(1, std::llabs(amount) / kWheelDelta);
            for (int64_t i = 0; i < notches; ++i) {
                if (!click(button, true) || !click(button, false)) {
                    return false;
                }
            }
            return true;
        }
        default:
            return false;
    }
}

// Uses only the virtual key and the key-up flag; the scan code matters just for Unicode records. A
// key that the layout lacks returns false, which ends the batch in sendInput.
bool X11InputPort::sendKey(const KeyboardRecord& k) {
    if (k.flags & key_flags::kUnicode) {
        return sendUnicode(k);
    }
    const KeySym keysym = keysymForVirtualKey(k.vk);
    const KeyCode keycode = keysym ? XKeysymToKeycode(display_, keysym) : 0;
    if (keycode == 0) {
        return false;
    }
    return XTestFakeKeyEvent(display_, keycode, (k.flags & key_flags::kKeyUp) == 0, 0) != 0;
}

// Characters above U+FFFF come as two units. The high one is only remembered, and the low one
// completes the code point: D83D and DE00 give 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
bool X11InputPort::sendUnicode(const KeyboardRecord& k) {
    const bool down = (k.flags & key_flags::kKeyUp) == 0;
    const uint16_t unit = k.scan;
    if (isHighSurrogate(unit)) {
        // The key-up of the high half types nothing and leaves the stored value alone, since the
        // low half may still need it.
        if (down) {
            pendingHighSurrogate_ = unit;
        }
        return true;
    }
    char32_t cp = unit;
    if (isLowSurrogate(unit)) {
        if (pendingHighSurrogate_ == 0) {
            return false;
        }
        cp = 0x10000 + ((static_cast<char32_t>(pendingHighSurrogate_) - 0xD800) << 10) + (unit - 0xDC00);
        // Cleared on release, not on press: the release of the low half passes the check above as
        // well and would be refused if the press had already emptied the value.
        if (!down) {
            pendingHighSurrogate_ = 0;
        }
    }
    return pressCodePoint(cp, down);
}

// Types a character that has no key of its own on a spare keycode mapped to it for the moment.
bool X11InputPort::pressCodePoint(char32_t cp, bool down) {
    // The release goes to the keycode of the latest press, whatever cp is, so each press must be
    // released before the next one.
    if (!down) {
        return heldSpare_ != 0 && XTestFakeKeyEvent(display_, heldSpare_, False, 0) != 0;
    }
    const std::vector<unsigned>& spare = spareKeycodes();
    if (spare.empty()) {
        return false;
    }
    // Takes the spare codes in turn. A client that looks up a key late still finds its character
    // until the list has wrapped: with three codes, the fourth character reuses the first.
    heldSpare_ = spare[nextSpare_++ % spare.size()];
    KeySym keysym = keysymForCodePoint(cp);
    // Receivers turn the keycode into a character by this table, so the new mapping has to be in
    // place before the press.
    XChangeKeyboardMapping(display_, static_cast<int>(heldSpare_), 1, &keysym, 1);
    XSync(display_, False);
    return XTestFakeKeyEvent(display_, heldSpare_, True, 0) != 0;
}

const std::vector<unsigned>& X11InputPort::spareKeycodes() {
    // The scan must run only once: remapped codes are no longer empty, so a second scan would miss
    // them. A failed lookup is not tried again either; the list then stays empty and
    // pressCodePoint returns false.
    if (spareLookedUp_) {
        return spare_;
    }
    spareLookedUp_ = true;
    int minimum = 0;
    int maximum = 0;
    XDisplayKeycodes(display_, &minimum, &maximum);
    int perCode = 0;
    KeySym* map =
        XGetKeyboardMapping(display_, static_cast<KeyCode>(minimum), maximum - minimum + 1, &perCode);
    if (map == nullptr) {
        return spare_;
    }
    // A code is spare when all its perCode entries are NoSymbol. The table is flat, one row for
    // each code: with minimum 8 and perCode 7, the row of code 10 starts at entry 14.
    for (int code = maximum; code >= minimum; --code) {
        bool empty = true;
        for (int i = 0; i < perCode; ++i) {
            empty = empty && map[(code - minimum) * perCode + i] == NoSymbol;
        }
        if (empty) {
            spare_.push_back(static_cast<unsigned>(code));
        }
    }
    XFree(map);
    return spare_;
}

// Takes no lock, so another thread can use the port during the wait.
void X11InputPort::sleep(int milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

int16_t X11InputPort::vkKeyScan(char character) {
    std::lock_guard lock(mutex_);
    // Made unsigned so that bytes from 0x80 up compare as large values. They give -1, and so does
    // a line feed, which is not among the control characters below.
    const auto c = static_cast<unsigned char>(character);
    if (display_ == nullptr) {
        return -1;
    }
    KeySym keysym = NoSymbol;
    if (c >= 0x20 && c <= 0x7E) {
        keysym = c;
    } else if (c == '\t') {
        keysym = XK_Tab;
    } else if (c == '\r') {
        keysym = XK_Return;
    } else if (c == '\b') {
        keysym = XK_BackSpace;
    } else if (c == 0x1B) {
        keysym = XK_Escape;
    } else {
        return -1;
    }
    const KeyCode keycode = XKeysymToKeycode(display_, keysym);
    if (keycode == 0) {
        return -1;
    }
    // The virtual key comes from the key's unshifted symbol, as a and A sit on the same key. If
    // that key is 0x41, 'a' returns 0x41 and 'A' returns 0x100 | 0x41 = 0x141.
    const unsigned vk = virtualKeyForKeysym(XkbKeycodeToKeysym(display_, keycode, 0, 0));
    if (vk == 0) {
        return -1;
    }
    if (XkbKeycodeToKeysym(display_, keycode, 0, 0) == keysym) {
        return static_cast<int16_t>(vk);
    }
    if (XkbKeycodeToKeysym(display_, keycode, 0, 1) == keysym) {
        return static_cast<int16_t>(kShiftBit | vk);
    }
    return -1;  // needs more than Shift on this layout
}

unsigned X11InputPort::mapVirtualKey(unsigned vk) {
    std::lock_guard lock(mutex_);
    const KeySym keysym = keysymForVirtualKey(vk);
    // 0 means that there is no such key, no keysym for vk or no display. On a usual PC keyboard
    // the A key has keycode 38, which gives scan code 30.
    const KeyCode keycode = display_ && keysym ? XKeysymToKeycode(display_, keysym) : 0;
    // X keycodes sit 8 above the keyboard's own scan codes.
    return keycode >= 8 ? keycode - 8u : 0u;
}

int X11InputPort::logicalPixelsPerInchX() {
    std::lock_guard lock(mutex_);
    constexpr int kDefaultDpi = 96;
    // Xlib read this string from the root window when the connection was opened, so a later change
    // of Xft.dpi is not seen. The string belongs to Xlib and is not freed here.
    const char* resources = display_ ? XResourceManagerString(display_) : nullptr;
    if (resources == nullptr) {
        return kDefaultDpi;
    }
    XrmDatabase database = XrmGetStringDatabase(resources);
    char* type = nullptr;
    XrmValue value{};
    int dpi = kDefaultDpi;
    if (database && XrmGetResource(database, "Xft.dpi", "Xft.Dpi", &type, &value) && value.addr) {
        // value.addr points into the database, so the number is read before the database is
        // destroyed. atoi stops at the first character that is no digit: 120.5 gives 120, and
        // text, zero or a negative number gives the default.
        const int parsed = std::atoi(value.addr);
        dpi = parsed > 0 ? parsed : kDefaultDpi;
    }
    if (database) {
        XrmDestroyDatabase(database);
    }
    return dpi;
}

// Brightness commands do not exist on this desktop: no monitor is offered.
void X11InputPort::enumDisplayMonitors(const std::function<bool(DisplayMonitor)>&) {}
// enumDisplayMonitors never calls its function, so no monitor handle comes from this port. These
// calls report failure to a caller that asks anyway.
std::optional<uint32_t> X11InputPort::numberOfPhysicalMonitors(DisplayMonitor) {
    return std::nullopt;
}
std::optional<std::vector<PhysicalMonitorHandle>> X11InputPort::physicalMonitors(DisplayMonitor, uint32_t) {
    return std::nullopt;
}
std::optional<MonitorBrightness> X11InputPort::monitorBrightness(PhysicalMonitorHandle) {
    return std::nullopt;
}
bool X11InputPort::setMonitorBrightness(PhysicalMonitorHandle, uint32_t) {
    return false;
}
// Nothing to release, as physicalMonitors hands out no handles.
void X11InputPort::destroyPhysicalMonitors(const std::vector<PhysicalMonitorHandle>&) {}

}  // namespace veltrac_plugin
