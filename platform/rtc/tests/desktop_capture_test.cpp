// Desktop capture of a real X server (run under xvfb-run) sent to an in-process peer.
#include "platform/rtc/desktop_source_enumerator.h"
#include "platform/rtc/media_devices.h"
#include "platform/rtc/peer_connection.h"
#include "rtc_test_support.h"

#include <gtest/gtest.h>

// Last: Xlib's macros collide with the headers above.
#include <X11/Xlib.h>

namespace platform::rtc {
namespace {

using namespace testing;

class DesktopCapture : public ::testing::Test {
protected:
    Display* display = nullptr;
    std::unique_ptr<PeerConnection> a;
    std::unique_ptr<PeerConnection> b;
    RemoteTrack* received = nullptr;

    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("DISPLAY") || !(display = XOpenDisplay(nullptr))) {
            GTEST_SKIP() << "needs an X server";
        }
        a = std::make_unique<PeerConnection>(loopbackConfiguration());
        b = std::make_unique<PeerConnection>(loopbackConfiguration());
        trickle(*a, *b);
        QObject::connect(b.get(), &PeerConnection::remoteTrackAdded, b.get(),
                         [this](RemoteTrack* t) { received = t; });
    }
    void TearDown() override {
        a.reset();
        b.reset();
        if (display) {
            XCloseDisplay(display);
        }
    }

    QSize receivedSize(const DesktopSource& source) {
        a->addTrack(MediaDevices::desktop(source, {.frameRate = 15}), {TransceiverDirection::SendOnly, {}});
        await(negotiate(*a, *b));
        waitUntil([&] { return received && !received->lastFrame().isNull(); });
        return received ? received->lastFrame().size() : QSize();
    }
};

TEST_F(DesktopCapture, AScreenArrivesAtItsSize) {
    const auto screens = DesktopSourceEnumerator().screens();
    ASSERT_FALSE(screens.empty());
    EXPECT_EQ(receivedSize(screens[0]), screens[0].geometry.size());
}

TEST_F(DesktopCapture, AWindowArrivesAtItsSize) {
    const int screen = DefaultScreen(display);
    Window w = XCreateSimpleWindow(display, RootWindow(display, screen), 10, 10, 320, 240, 0, 0,
                                   WhitePixel(display, screen));
    XSelectInput(display, w, ExposureMask);
    XMapWindow(display, w);
    XEvent event;
    XWindowEvent(display, w, ExposureMask, &event);
    const auto windows = DesktopSourceEnumerator().windows();
    const auto it =
        std::find_if(windows.begin(), windows.end(), [&](const auto& s) { return s.windowId == w; });
    ASSERT_NE(it, windows.end());
    EXPECT_EQ(receivedSize(*it), QSize(320, 240));
    XDestroyWindow(display, w);
}

}  // namespace
}  // namespace platform::rtc
