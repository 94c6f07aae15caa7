// Screens and windows of a real X server (run under xvfb-run).
#include "platform/rtc/desktop_source_enumerator.h"

#include <QtGlobal>

#include <gtest/gtest.h>

// Last: Xlib's macros (None, Bool, Status) collide with the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace platform::rtc {
namespace {

// Opens the test's own connection to the X server, used to make windows and to know the true
// screen size. Without a server the tests are skipped; TearDown runs even then, which is why it
// checks for null.
class DesktopSources : public ::testing::Test {
protected:
    Display* display = nullptr;
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("DISPLAY") || !(display = XOpenDisplay(nullptr))) {
            GTEST_SKIP() << "needs an X server";
        }
    }
    void TearDown() override {
        if (display) {
            XCloseDisplay(display);
        }
    }

    // Shows a plain white window and returns once the server has reported it exposed, so that an
    // enumeration straight afterwards can find and picture it.
    Window showWindow(const char* title, int width, int height) {
        const int screen = DefaultScreen(display);
        Window w = XCreateSimpleWindow(display, RootWindow(display, screen), 50, 60, unsigned(width),
                                       unsigned(height), 0, 0, WhitePixel(display, screen));
        XStoreName(display, w, title);
        // Exposure events must be selected before the window is mapped; otherwise the event could
        // be lost and the wait below would block for good.
        XSelectInput(display, w, ExposureMask);
        XMapWindow(display, w);
        XEvent event;
        XWindowEvent(display, w, ExposureMask, &event);  // mapped and viewable from here on
        return w;
    }
};

TEST_F(DesktopSources, ListsTheScreenWithAThumbnail) {
    const auto screens = DesktopSourceEnumerator().screens();
    ASSERT_FALSE(screens.empty());
    const auto& s = screens[0];
    EXPECT_EQ(s.type, DesktopSource::Type::Screen);
    EXPECT_EQ(s.id, QStringLiteral("screen:0"));
    EXPECT_EQ(s.geometry.size(), QSize(DisplayWidth(display, 0), DisplayHeight(display, 0)));
    ASSERT_FALSE(s.thumbnail.isNull());
    // The thumbnail is checked against upper bounds only, since its exact size depends on the
    // shape of the screen.
    EXPECT_LE(s.thumbnail.width(), DesktopSourceEnumerator::kThumbnailSize.width());
    EXPECT_LE(s.thumbnail.height(), DesktopSourceEnumerator::kThumbnailSize.height());
}

TEST_F(DesktopSources, ListsAShownWindowWithItsTitleAndSize) {
    const Window w = showWindow("Quarterly report", 400, 300);
    const auto windows = DesktopSourceEnumerator().windows();
    // Looked up by window id, because the server may show other windows too.
    const auto it =
        std::find_if(windows.begin(), windows.end(), [&](const auto& s) { return s.windowId == w; });
    ASSERT_NE(it, windows.end());
    EXPECT_EQ(it->name, QStringLiteral("Quarterly report"));
    EXPECT_EQ(it->id, QStringLiteral("window:%1").arg(w));
    EXPECT_EQ(it->geometry.size(), QSize(400, 300));
    ASSERT_FALSE(it->thumbnail.isNull());
    // Nothing draws into the window, so its centre shows the white background; a wrong or blank
    // capture would give another colour.
    EXPECT_EQ(it->thumbnail.pixelColor(it->thumbnail.width() / 2, it->thumbnail.height() / 2),
              QColor(Qt::white));

    XDestroyWindow(display, w);
    // XDestroyWindow merely queues the request. XSync waits until the server has carried it out,
    // so the next enumeration cannot still meet the window.
    XSync(display, False);
    const auto after = DesktopSourceEnumerator().windows();
    EXPECT_TRUE(std::none_of(after.begin(), after.end(), [&](const auto& s) { return s.windowId == w; }));
}

// Needs no fixture, as it names a display where no server is expected: an unreachable display must
// give empty lists rather than an exception or a crash.
TEST(DesktopSourceEnumerator, GivesNothingWithoutADisplay) {
    EXPECT_TRUE(DesktopSourceEnumerator(QStringLiteral(":987")).screens().empty());
    EXPECT_TRUE(DesktopSourceEnumerator(QStringLiteral(":987")).windows().empty());
}

}  // namespace
}  // namespace platform::rtc
