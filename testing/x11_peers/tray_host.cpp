// A minimal system-tray host on the X display, for tests of a program's tray icon: it owns the tray
// selection of the default screen (the XEmbed system-tray protocol), docks every icon that asks into its own
// window and tells what happens on its output, one line each:
//   "ready"                   the selection is owned and announced
//   "docked X Y W H"          an icon is docked and mapped at that place of the screen
//   "undocked"                the docked icon went away (destroyed, withdrawn or unmapped)
//   "popup"                   a window that bypasses the window manager (a menu) was mapped on the screen
// Lines on its input act as a user at the tray would, through the X server's test extension:
//   "click"                   presses and releases the left button over the docked icon
//   "key NAME"                presses and releases the key with that keysym name (Up, Return, Escape...)
// Each command is answered with "done". The host ends when its input closes.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr long kDockRequest = 0;     // SYSTEM_TRAY_REQUEST_DOCK
constexpr long kEmbeddedNotify = 0;  // XEMBED_EMBEDDED_NOTIFY
constexpr int kIconSide = 24;

void say(const std::string& line) {
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

struct Tray {
    Display* display = nullptr;
    Window root = 0;
    Window window = 0;
    Window icon = 0;
    Atom selection = 0;
    Atom opcode = 0;
    Atom xembed = 0;
};

bool own(Tray& tray) {
    Display* d = tray.display;
    const int screen = DefaultScreen(d);
    tray.root = RootWindow(d, screen);
    tray.selection = XInternAtom(d, ("_NET_SYSTEM_TRAY_S" + std::to_string(screen)).c_str(), False);
    tray.opcode = XInternAtom(d, "_NET_SYSTEM_TRAY_OPCODE", False);
    tray.xembed = XInternAtom(d, "_XEMBED", False);
    // Placed where no test window goes, so the icon is never covered.
    tray.window = XCreateSimpleWindow(d, tray.root, 1700, 0, 200, kIconSide + 8, 0, 0, 0x404040);
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    XChangeWindowAttributes(d, tray.window, CWOverrideRedirect, &attributes);
    const long horizontal = 0;
    XChangeProperty(d, tray.window, XInternAtom(d, "_NET_SYSTEM_TRAY_ORIENTATION", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&horizontal), 1);
    XSelectInput(d, tray.window, SubstructureNotifyMask | StructureNotifyMask);
    // To see the icon's menu open.
    XSelectInput(d, tray.root, SubstructureNotifyMask);
    XMapRaised(d, tray.window);
    XSetSelectionOwner(d, tray.selection, tray.window, CurrentTime);
    if (XGetSelectionOwner(d, tray.selection) != tray.window) {
        return false;
    }
    XEvent manager{};
    manager.xclient.type = ClientMessage;
    manager.xclient.window = tray.root;
    manager.xclient.message_type = XInternAtom(d, "MANAGER", False);
    manager.xclient.format = 32;
    manager.xclient.data.l[0] = CurrentTime;
    manager.xclient.data.l[1] = static_cast<long>(tray.selection);
    manager.xclient.data.l[2] = static_cast<long>(tray.window);
    XSendEvent(d, tray.root, False, StructureNotifyMask, &manager);
    XSync(d, False);
    return true;
}

void dock(Tray& tray, Window icon) {
    Display* d = tray.display;
    tray.icon = icon;
    XSelectInput(d, icon, StructureNotifyMask);
    XReparentWindow(d, icon, tray.window, 4, 4);
    XResizeWindow(d, icon, kIconSide, kIconSide);
    XEvent notify{};
    notify.xclient.type = ClientMessage;
    notify.xclient.window = icon;
    notify.xclient.message_type = tray.xembed;
    notify.xclient.format = 32;
    notify.xclient.data.l[0] = CurrentTime;
    notify.xclient.data.l[1] = kEmbeddedNotify;
    notify.xclient.data.l[3] = static_cast<long>(tray.window);
    XSendEvent(d, icon, False, NoEventMask, &notify);
    XMapRaised(d, icon);
    XSync(d, False);
}

void tellDocked(Tray& tray) {
    int x = 0;
    int y = 0;
    Window child = 0;
    XTranslateCoordinates(tray.display, tray.icon, tray.root, 0, 0, &x, &y, &child);
    say("docked " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(kIconSide) + " " +
        std::to_string(kIconSide));
}

void iconGone(Tray& tray) {
    tray.icon = 0;
    say("undocked");
}

void handle(Tray& tray, const XEvent& event) {
    if (event.type == MapNotify && event.xmap.event == tray.root) {
        if (event.xmap.override_redirect && event.xmap.window != tray.window) {
            say("popup");
        }
        return;
    }
    if (event.type != ClientMessage && event.xany.window == tray.root) {
        return;  // the rest of the screen's windows: only the icon's own events count below
    }
    switch (event.type) {
        case ClientMessage:
            if (event.xclient.message_type == tray.opcode && event.xclient.data.l[1] == kDockRequest) {
                dock(tray, static_cast<Window>(event.xclient.data.l[2]));
            }
            break;
        case MapNotify:
            if (event.xmap.window == tray.icon) {
                tellDocked(tray);
            }
            break;
        case UnmapNotify:
            if (event.xunmap.window == tray.icon) {
                iconGone(tray);
            }
            break;
        case DestroyNotify:
            if (event.xdestroywindow.window == tray.icon) {
                iconGone(tray);
            }
            break;
        case ReparentNotify:
            if (event.xreparent.window == tray.icon && event.xreparent.parent != tray.window) {
                iconGone(tray);
            }
            break;
        default:
            break;
    }
}

void click(Tray& tray) {
    Display* d = tray.display;
    if (tray.icon != 0) {
        int x = 0;
        int y = 0;
        Window child = 0;
        XTranslateCoordinates(d, tray.icon, tray.root, kIconSide / 2, kIconSide / 2, &x, &y, &child);
        // From outside the icon, so it sees the pointer come in as a user's would.
        XTestFakeMotionEvent(d, DefaultScreen(d), x - kIconSide, y + kIconSide, CurrentTime);
        XSync(d, False);
        XTestFakeMotionEvent(d, DefaultScreen(d), x, y, CurrentTime);
        XTestFakeButtonEvent(d, 1, True, CurrentTime);
        XTestFakeButtonEvent(d, 1, False, CurrentTime);
    }
    XSync(d, False);
}

void key(Tray& tray, const std::string& name) {
    Display* d = tray.display;
    const KeySym symbol = XStringToKeysym(name.c_str());
    const KeyCode code = symbol == NoSymbol ? 0 : XKeysymToKeycode(d, symbol);
    if (code != 0) {
        XTestFakeKeyEvent(d, code, True, CurrentTime);
        XTestFakeKeyEvent(d, code, False, CurrentTime);
    }
    XSync(d, False);
}

// False when the input has closed.
bool command(Tray& tray, std::string& pending) {
    char buffer[256];
    const ssize_t count = read(STDIN_FILENO, buffer, sizeof(buffer));
    if (count <= 0) {
        return false;
    }
    pending.append(buffer, static_cast<std::size_t>(count));
    for (std::size_t end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
        const std::string line = pending.substr(0, end);
        pending.erase(0, end + 1);
        if (line == "click") {
            click(tray);
        } else if (line.rfind("key ", 0) == 0) {
            key(tray, line.substr(4));
        }
        say("done");
    }
    return true;
}

}  // namespace

int main() {
    Tray tray;
    tray.display = XOpenDisplay(nullptr);
    if (tray.display == nullptr) {
        std::fprintf(stderr, "tray_host: no X display\n");
        return 1;
    }
    int event = 0;
    int error = 0;
    int major = 0;
    int minor = 0;
    if (!XTestQueryExtension(tray.display, &event, &error, &major, &minor) || !own(tray)) {
        std::fprintf(stderr, "tray_host: cannot serve the tray on this display\n");
        return 1;
    }
    say("ready");
    std::string pending;
    for (;;) {
        while (XPending(tray.display) > 0) {
            XEvent next;
            XNextEvent(tray.display, &next);
            handle(tray, next);
        }
        pollfd watched[2] = {{ConnectionNumber(tray.display), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
        if (poll(watched, 2, -1) < 0) {
            continue;
        }
        if ((watched[1].revents & (POLLIN | POLLHUP)) != 0 && !command(tray, pending)) {
            break;
        }
    }
    XCloseDisplay(tray.display);
    return 0;
}
