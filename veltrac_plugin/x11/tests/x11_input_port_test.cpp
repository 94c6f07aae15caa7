// GoogleTest first: the X headers define macros such as None.
#include <gtest/gtest.h>
// clang-format off
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
// clang-format on
#include <poll.h>

#include "x11_input_port.h"

#include <chrono>
#include <cstdlib>
#include <functional>

#include "recording_result.h"
#include "veltrac/input_synthesizer.h"
#include "veltrac/method_dispatcher.h"
#include "veltrac/screen_metrics.h"

namespace veltrac_plugin {
namespace {

constexpr auto kEventDeadline = std::chrono::seconds(10);

// A plain window on the test display that records what reaches it. The connections stay open for
// the whole suite: a server that loses its last client resets and refuses connections meanwhile.
bool haveDisplay() {
    const char* display = std::getenv("DISPLAY");
    return display != nullptr && *display != '\0';
}

class X11PortTest : public ::testing::Test {
protected:
    // Runs once, before the first test. Without a display both pointers stay null, and SetUp then
    // skips each test before it uses them.
    static void SetUpTestSuite() {
        if (haveDisplay()) {
            // The observer has a connection of its own, so whatever it receives has really passed
            // through the server.
            observer_ = XOpenDisplay(nullptr);
            port_ = new X11InputPort();
        }
    }

    static void TearDownTestSuite() {
        delete port_;
        port_ = nullptr;
        if (observer_ != nullptr) {
            XCloseDisplay(observer_);
            observer_ = nullptr;
        }
    }

    void SetUp() override {
        if (!haveDisplay()) {
            GTEST_SKIP() << "needs an X display (run under xvfb-run)";
        }
        ASSERT_NE(observer_, nullptr);
        ASSERT_TRUE(port_->connected());
        const int screen = DefaultScreen(observer_);
        XSetWindowAttributes attributes{};
        // Keeps a window manager from moving or framing the window. It stays at (100, 120), and
        // the tests can compare root coordinates with kLeft and kTop.
        attributes.override_redirect = True;
        attributes.event_mask = ButtonPressMask | ButtonReleaseMask | KeyPressMask | StructureNotifyMask;
        window_ =
            XCreateWindow(observer_, RootWindow(observer_, screen), kLeft, kTop, 300, 200, 0, CopyFromParent,
                          InputOutput, CopyFromParent, CWOverrideRedirect | CWEventMask, &attributes);
        XMapRaised(observer_, window_);
        // The server refuses the focus to a window that is not yet viewable, so the map has to be
        // confirmed first. StructureNotifyMask is what brings the MapNotify.
        ASSERT_TRUE(waitFor([](const XEvent& e) { return e.type == MapNotify; }));
        XSetInputFocus(observer_, window_, RevertToParent, CurrentTime);
        // The port sends on another connection, whose requests are not ordered against this one.
        // The sync makes sure the focus is set before a test types.
        XSync(observer_, False);
    }

    void TearDown() override {
        // TearDown also runs when SetUp has skipped or failed; window_ is then still 0 and there
        // may be no observer_ to call.
        if (window_ != 0) {
            XDestroyWindow(observer_, window_);
            XSync(observer_, False);
        }
    }

    // Reads events until one matches, or the deadline passes.
    bool waitFor(const std::function<bool(const XEvent&)>& match) {
        // Events that do not match are consumed and gone for later waits, so a test must wait in
        // the order the events arrive. match sees the window's events one by one and may gather
        // data from them on the way.
        const auto deadline = std::chrono::steady_clock::now() + kEventDeadline;
        while (std::chrono::steady_clock::now() < deadline) {
            while (XPending(observer_) > 0) {
                XEvent event;
                XNextEvent(observer_, &event);
                // The port remaps spare keys as it types, and the server tells each client so.
                // This event does not carry the test window, so it is handled before the window
                // check. Without the refresh Xlib would look up the next key in its old table.
                if (event.type == MappingNotify) {
                    XRefreshKeyboardMapping(&event.xmapping);
                    continue;
                }
                if (event.xany.window == window_ && match(event)) {
                    return true;
                }
            }
            // Sleeps on the connection instead of spinning; the limit of 100 ms brings the loop
            // back to its deadline check when nothing arrives.
            pollfd fd{ConnectionNumber(observer_), POLLIN, 0};
            poll(&fd, 1, 100);
        }
        return false;
    }

    // Serves one call of the method channel on the X11 port and gives its answer.
    std::string dispatch(const std::string& method, std::vector<testkit::Entry> arguments) {
        auto answer = std::make_shared<std::string>("none");
        dispatchMethodCall(
            *port_, ue::MethodCall(method, std::make_unique<ue::EncodableValue>(testkit::makeMap(arguments))),
            std::make_unique<testkit::RecordingResult>(answer));
        // Read as soon as the dispatcher returns, so an answer given any later would still show as
        // "none".
        return *answer;
    }

    // Asks the server and gives root coordinates. Motion the port has already synced is therefore
    // included.
    std::pair<int, int> pointer() {
        Window root = 0, child = 0;
        int rootX = 0, rootY = 0, winX = 0, winY = 0;
        unsigned mask = 0;
        XQueryPointer(observer_, DefaultRootWindow(observer_), &root, &child, &rootX, &rootY, &winX, &winY,
                      &mask);
        return {rootX, rootY};
    }

    static constexpr int kLeft = 100;
    static constexpr int kTop = 120;
    static inline Display* observer_ = nullptr;
    static inline X11InputPort* port_ = nullptr;
    Window window_ = 0;
};

TEST_F(X11PortTest, ATapLandsOnThePixelAndClicksTheWindow) {
    // The fraction is cut off, not rounded: x 137.8 must land on 137 and y 171.2 on 171.
    EXPECT_EQ(dispatch("tap", {{ue::EncodableValue("x"), ue::EncodableValue(kLeft + 37.8)},
                               {ue::EncodableValue("y"), ue::EncodableValue(kTop + 51.2)},
                               {ue::EncodableValue("duration"), ue::EncodableValue(int32_t{20})}}),
              "true");
    XButtonEvent press{};
    ASSERT_TRUE(waitFor([&](const XEvent& e) {
        // Each event seen overwrites press, so when the wait succeeds it holds the ButtonPress
        // that ended it.
        press = e.xbutton;
        return e.type == ButtonPress;
    }));
    EXPECT_EQ(press.button, 1u);
    EXPECT_EQ(press.x_root, kLeft + 37);
    EXPECT_EQ(press.y_root, kTop + 51);
    // The window has no border, so x within it is x_root less kLeft: 137 - 100 = 37.
    EXPECT_EQ(press.x, 37);
    EXPECT_TRUE(waitFor([](const XEvent& e) { return e.type == ButtonRelease && e.xbutton.button == 1; }));
    EXPECT_EQ(pointer(), std::make_pair(kLeft + 37, kTop + 51));
}

TEST_F(X11PortTest, EveryPixelOfARowLandsExactly) {
    InputSynthesizer input(*port_);
    const int width = port_->systemMetric(SystemMetric::VirtualScreenWidth);
    // Both edges with their neighbours, and pixels around the middle of a 1920 wide screen. The
    // last two are taken from the real width, so the right edge is tested on other sizes as well.
    for (int x : {0, 1, 2, 3, 517, 959, 960, width - 2, width - 1}) {
        input.moveCursorTo(x, 7);
        EXPECT_EQ(pointer(), std::make_pair(x, 7)) << x;
    }
}

TEST_F(X11PortTest, ThePointerIsClampedToTheScreen) {
    InputSynthesizer input(*port_);
    // Far outside on both axes, in opposite directions: x comes back to the last column and y to
    // 0.
    input.moveCursorTo(100000, -5000);
    const int width = port_->systemMetric(SystemMetric::VirtualScreenWidth);
    EXPECT_EQ(pointer(), std::make_pair(width - 1, 0));
}

TEST_F(X11PortTest, WheelTurnsByNotches) {
    InputSynthesizer input(*port_);
    input.scrollWheelToward(kLeft + 10, kTop + 10, 100, "down");  // one notch down: button 5
    EXPECT_TRUE(waitFor([](const XEvent& e) { return e.type == ButtonPress && e.xbutton.button == 5; }));
    input.scrollWheelToward(kLeft + 10, kTop + 10, 100, "up");
    // The release of button 5 is still queued at this point; the wait reads past it to the press
    // of button 4.
    EXPECT_TRUE(waitFor([](const XEvent& e) { return e.type == ButtonPress && e.xbutton.button == 4; }));
}

TEST_F(X11PortTest, TypedTextArrivesInTheFocusedWindow) {
    const std::string text = "Hi there, X11! [a-z]";
    EXPECT_EQ(dispatch("inputText", {{ue::EncodableValue("text"), ue::EncodableValue(text)}}), "true");
    std::string received;
    // Gathers the characters over many calls of the lambda. Counting bytes works as an end mark
    // because the text is plain ASCII, one byte for each character.
    EXPECT_TRUE(waitFor([&](const XEvent& e) {
        if (e.type == KeyPress) {
            char buffer[8];
            XKeyEvent key = e.xkey;
            KeySym keysym = 0;
            // XLookupString applies the modifiers held in the event, so "H" and "!" come out right
            // only if Shift was down before the key. A press of Shift itself yields no characters
            // and adds nothing.
            const int n = XLookupString(&key, buffer, sizeof buffer, &keysym, nullptr);
            received.append(buffer, static_cast<size_t>(std::max(n, 0)));
        }
        return received.size() >= text.size();
    }));
    EXPECT_EQ(received, text);
}

// Turns the key's unshifted keysym back into UTF-8. Unicode keysyms are the code point plus
// 0x01000000, while Latin-1 keysyms equal the code point. So 0x010020AC becomes 0x20AC and then E2
// 82 AC, and 0xE9 becomes C3 A9.
std::string utf8Of(const XKeyEvent& key) {
    KeySym keysym = XLookupKeysym(const_cast<XKeyEvent*>(&key), 0);
    const char32_t cp = (keysym & 0xFF000000) == 0x01000000 ? static_cast<char32_t>(keysym & 0x00FFFFFF)
                                                            : static_cast<char32_t>(keysym);
    std::string out;
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        // Four bytes from U+10000 up: 0x1F600 gives F0 9F 98 80.
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
    return out;
}

TEST_F(X11PortTest, CharactersWithoutAKeyArriveAsTheirKeysyms) {
    // Two, three and four bytes of UTF-8, nine in all. The emoji also needs a surrogate pair in
    // UTF-16, so the joining of the two halves is covered too.
    const std::string text = "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";  // é € and an emoji
    InputSynthesizer input(*port_);
    input.typeText(text);
    EXPECT_FALSE(input.tally().failed());
    std::string received;
    EXPECT_TRUE(waitFor([&](const XEvent& e) {
        if (e.type == KeyPress) {
            received += utf8Of(e.xkey);
        }
        return received.size() >= text.size();
    }));
    EXPECT_EQ(received, text);
}

TEST_F(X11PortTest, ChordCarriesTheModifier) {
    InputSynthesizer input(*port_);
    const uint16_t shift = 0x10;
    // 0x10 is the virtual key of Shift and 0x41 that of A.
    input.sendKeyChord({&shift, 1}, 0x41, false);
    XKeyEvent key{};
    ASSERT_TRUE(waitFor([&](const XEvent& e) {
        key = e.xkey;
        // Index 0 is the unshifted symbol, so the A key gives XK_a even while Shift is held. The
        // press of Shift comes first and is passed over, as its keysym is another one.
        return e.type == KeyPress && XLookupKeysym(&key, 0) == XK_a;
    }));
    // state holds the modifiers in force just before the event, which shows that Shift went down
    // ahead of the key.
    EXPECT_TRUE(key.state & ShiftMask);
}

TEST_F(X11PortTest, MetricsOfTheDisplay) {
    EXPECT_EQ(dispatch("pressBrightnessUp", {}),
              "error UNAVAILABLE: Brightness control is unavailable for the current monitor configuration.");
    const ScreenMetrics metrics = getScreenMetrics(*port_);
    const int screen = DefaultScreen(observer_);
    EXPECT_GT(metrics.width, 0);
    // The metrics may be those of one output, which can be smaller than an X screen spread over
    // several, so only an upper bound is checked.
    EXPECT_LE(metrics.width, DisplayWidth(observer_, screen));
    EXPECT_LE(metrics.height, DisplayHeight(observer_, screen));
    EXPECT_EQ(metrics.density, metrics.densityDpi / 96.0);
    EXPECT_FALSE(stepMonitorBrightness(*port_, 10));
}

}  // namespace
}  // namespace veltrac_plugin
