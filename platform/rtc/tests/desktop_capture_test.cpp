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

using namespace testkit;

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

    // Maps a window and gives it with its entry in the enumeration (none when it is missing).
    std::pair<Window, std::optional<DesktopSource>> showWindow(int width, int height) {
        const int screen = DefaultScreen(display);
        Window w = XCreateSimpleWindow(display, RootWindow(display, screen), 10, 10, unsigned(width),
                                       unsigned(height), 0, 0, WhitePixel(display, screen));
        XSelectInput(display, w, ExposureMask);
        XMapWindow(display, w);
        XEvent event;
        XWindowEvent(display, w, ExposureMask, &event);
        for (auto& s : DesktopSourceEnumerator().windows()) {
            if (s.windowId == w) {
                return {w, s};
            }
        }
        return {w, std::nullopt};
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
    const auto [w, source] = showWindow(320, 240);
    ASSERT_TRUE(source);
    EXPECT_EQ(receivedSize(*source), QSize(320, 240));

    // The window closing mid-share must not take the process with it (Xlib's default handler
    // would exit): the share either goes on or reports an error.
    bool failed = false;
    QObject::connect(a.get(), &PeerConnection::errorOccurred, a.get(), [&] { failed = true; });
    XDestroyWindow(display, w);
    XSync(display, False);
    const quint64 frames = received->framesDecoded();
    EXPECT_TRUE(waitUntil([&] { return failed || received->framesDecoded() >= frames + 10; }));
}

TEST_F(DesktopCapture, AWindowClosedBeforeTheShareFailsTheCaptureCheck) {
    const auto [w, source] = showWindow(200, 100);
    ASSERT_TRUE(source);
    auto track = MediaDevices::desktop(*source);
    EXPECT_NO_THROW(await(MediaDevices::verifyCapture(track)));
    XDestroyWindow(display, w);
    XSync(display, False);
    EXPECT_THROW(await(MediaDevices::verifyCapture(track)), RtcError);
}

}  // namespace
}  // namespace platform::rtc
