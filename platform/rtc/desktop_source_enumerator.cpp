/*
 * Lists the monitors and windows of an X display with their geometry and a scaled thumbnail, and
 * tells whether a window still exists. Each query opens its own connection through DisplayHandle,
 * which swaps Xlib's error handler for a silent one and puts the former back at the end. That
 * handler is global to the process, not tied to one connection. A display that cannot be opened
 * gives an empty list or false.
 */
#include "platform/rtc/desktop_source_enumerator.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>

#include <QtGlobal>

#include <atomic>
#include <memory>
#include <mutex>

namespace platform::rtc {

namespace {

// Windows can vanish or be unviewable while we look at them; their errors are not ours to report.
int ignoreErrors(Display*, XErrorEvent*) {
    return 0;
}

// A window gone mid-capture fails every frame's requests: the first error and then every
// kErrorLogEvery-th are logged.
constexpr int kErrorLogEvery = 1000;

int logErrors(Display* display, XErrorEvent* event) {
    static std::atomic<int> count{0};
    // The counter is compared before it is incremented, so errors 1, 1001, 2001 and so on are
    // logged, and the printed total already includes the current one.
    if (count++ % kErrorLogEvery == 0) {
        char text[256] = {};
        XGetErrorText(display, event->error_code, text, sizeof text);
        qWarning("X error during capture (ignored, %d so far): %s, request %d", count.load(), text,
                 int(event->request_code));
    }
    return 0;
}

struct DisplayHandle {
    Display* display = nullptr;
    XErrorHandler previous = nullptr;
    explicit DisplayHandle(const QString& name) {
        // An empty name passes null, which makes Xlib use DISPLAY. The temporary byte array lives
        // until the call returns.
        display = XOpenDisplay(name.isEmpty() ? nullptr : name.toLocal8Bit().constData());
        if (display) {
            previous = XSetErrorHandler(&ignoreErrors);
        }
    }
    ~DisplayHandle() {
        if (display) {
            // X errors arrive asynchronously. Syncing first delivers those still pending to
            // ignoreErrors; after the restore they would reach the previous handler, which may end
            // the process.
            XSync(display, False);
            XSetErrorHandler(previous);
            XCloseDisplay(display);
        }
    }
};

// Reads an area of a drawable and scales it to fit inside the thumbnail box, keeping the aspect
// ratio: 1280x1024 in a 320x180 box becomes 225x180. An empty area, a failed read or a pixel size
// other than 32 bits gives a null image, and callers list the source without a picture.
QImage grab(Display* display, Drawable drawable, QRect area, QSize thumbnail) {
    if (area.width() <= 0 || area.height() <= 0) {
        return {};
    }
    XImage* image = XGetImage(display, drawable, area.x(), area.y(), unsigned(area.width()),
                              unsigned(area.height()), AllPlanes, ZPixmap);
    if (!image) {
        return {};
    }
    QImage out;
    if (image->bits_per_pixel == 32) {
        out = QImage(reinterpret_cast<const uchar*>(image->data), image->width, image->height,
                     image->bytes_per_line, QImage::Format_RGB32)
                  .scaled(thumbnail, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    XDestroyImage(image);
    return out;
}

// Prefers the UTF-8 title and falls back to the older WM_NAME when that is missing, empty or of
// another type.
QString windowTitle(Display* display, Window window) {
    const Atom netName = XInternAtom(display, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    QString title;
    // The length counts 32-bit units, so at most 4096 bytes of the title are read.
    if (XGetWindowProperty(display, window, netName, 0, 1024, False, utf8, &type, &format, &count, &after,
                           &data) == Success &&
        data) {
        title = QString::fromUtf8(reinterpret_cast<const char*>(data), int(count));
        XFree(data);
    }
    if (title.isEmpty()) {
        char* name = nullptr;
        if (XFetchName(display, window, &name) && name) {
            title = QString::fromLocal8Bit(name);
            XFree(name);
        }
    }
    return title;
}

std::vector<Window> topLevelWindows(Display* display, Window root) {
    std::vector<Window> result;
    // True means the atom is not created: None says that no client has ever named it on this
    // server, so the property cannot be set.
    const Atom clientList = XInternAtom(display, "_NET_CLIENT_LIST", True);
    if (clientList != None) {
        Atom type = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display, root, clientList, 0, 4096, False, XA_WINDOW, &type, &format, &count,
                               &after, &data) == Success &&
            data) {
            // Xlib returns format-32 properties as an array of C longs, whatever the size of long,
            // which is why the cast to Window fits.
            const auto* windows = reinterpret_cast<const Window*>(data);
            result.assign(windows, windows + count);
            XFree(data);
            return result;
        }
    }
    // Without a window manager: the root's mapped children.
    Window rootReturn = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int n = 0;
    if (XQueryTree(display, root, &rootReturn, &parent, &children, &n)) {
        for (unsigned int i = 0; i < n; ++i) {
            XWindowAttributes a;
            // Skips windows that are not on screen, override-redirect ones such as menus and
            // tooltips, input-only ones that have no pixels, and tiny 1-pixel helpers.
            if (XGetWindowAttributes(display, children[i], &a) && a.map_state == IsViewable &&
                !a.override_redirect && a.c_class == InputOutput && a.width > 1 && a.height > 1) {
                result.push_back(children[i]);
            }
        }
        if (children) {
            XFree(children);
        }
    }
    return result;
}

}  // namespace

void DesktopSourceEnumerator::tolerateDisplayErrors() {
    static std::once_flag once;
    std::call_once(once, [] { XSetErrorHandler(&logErrors); });
}

// A stale id makes the request fail and return 0; DisplayHandle's handler keeps that error from
// ending the process. A minimised window still counts as existing.
bool DesktopSourceEnumerator::windowExists(quint64 windowId) const {
    DisplayHandle handle(display_);
    XWindowAttributes attributes;
    return handle.display && XGetWindowAttributes(handle.display, Window(windowId), &attributes) != 0;
}

std::vector<DesktopSource> DesktopSourceEnumerator::screens(QSize thumbnail) const {
    DisplayHandle handle(display_);
    std::vector<DesktopSource> result;
    if (!handle.display) {
        return result;
    }
    Display* d = handle.display;
    const Window root = DefaultRootWindow(d);
    int count = 0;
    // True asks for active monitors only. The loop index becomes the number in the id, so it
    // follows the order of this list.
    XRRMonitorInfo* monitors = XRRGetMonitors(d, root, True, &count);
    for (int i = 0; i < count; ++i) {
        DesktopSource s;
        s.type = DesktopSource::Type::Screen;
        s.id = QStringLiteral("screen:%1").arg(i);
        char* name = monitors[i].name != None ? XGetAtomName(d, monitors[i].name) : nullptr;
        // The fallback name counts from one while the id counts from zero: index 0 is "screen:0"
        // but "Screen 1".
        s.name = name ? QString::fromLocal8Bit(name) : QStringLiteral("Screen %1").arg(i + 1);
        if (name) {
            XFree(name);
        }
        s.geometry = QRect(monitors[i].x, monitors[i].y, monitors[i].width, monitors[i].height);
        s.thumbnail = grab(d, root, s.geometry, thumbnail);
        result.push_back(std::move(s));
    }
    if (monitors) {
        XRRFreeMonitors(monitors);
    }
    // With no monitor reported, the whole default screen is offered as one source, so an open
    // display gives at least one entry.
    if (result.empty()) {
        DesktopSource s;
        s.id = QStringLiteral("screen:0");
        s.name = QStringLiteral("Screen 1");
        s.geometry = QRect(0, 0, DisplayWidth(d, DefaultScreen(d)), DisplayHeight(d, DefaultScreen(d)));
        s.thumbnail = grab(d, root, s.geometry, thumbnail);
        result.push_back(std::move(s));
    }
    return result;
}

std::vector<DesktopSource> DesktopSourceEnumerator::windows(QSize thumbnail) const {
    DisplayHandle handle(display_);
    std::vector<DesktopSource> result;
    if (!handle.display) {
        return result;
    }
    Display* d = handle.display;
    const Window root = DefaultRootWindow(d);
    for (Window w : topLevelWindows(d, root)) {
        XWindowAttributes a;
        // The window may have closed since the list was read, and the contents of an unviewable
        // one cannot be fetched.
        if (!XGetWindowAttributes(d, w, &a) || a.map_state != IsViewable) {
            continue;
        }
        int x = 0;
        int y = 0;
        Window child = 0;
        // The attributes give a position relative to the parent, often a window manager's frame,
        // so the window's own origin is translated to root coordinates.
        XTranslateCoordinates(d, w, root, 0, 0, &x, &y, &child);
        DesktopSource s;
        s.type = DesktopSource::Type::Window;
        s.windowId = w;
        s.id = QStringLiteral("window:%1").arg(w);
        s.name = windowTitle(d, w);
        s.geometry = QRect(x, y, a.width, a.height);
        // The area starts at 0,0 because the grab is relative to the window itself, not to the
        // root.
        s.thumbnail = grab(d, w, QRect(0, 0, a.width, a.height), thumbnail);
        result.push_back(std::move(s));
    }
    return result;
}

}  // namespace platform::rtc
