/*
 * Remembers the dark or light choice and writes it as a text property on the X11 window. Until a
 * choice is made nothing is written, so the desktop's default stands. Applying again is harmless,
 * since the property is replaced.
 */
#include "frame_hint.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QWidget>
#include <cstring>

namespace tandrell::host {
namespace {

xcb_atom_t Atom(xcb_connection_t* connection, const char* name) {
    // The 0 has the server create a missing atom instead of answering none. The reply is allocated
    // by xcb and must be freed here.
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    if (reply == nullptr) {
        return XCB_ATOM_NONE;
    }
    xcb_atom_t atom = reply->atom;
    std::free(reply);
    return atom;
}

}  // namespace

void FrameHint::SetAppChoice(bool dark, QWidget* window) {
    dark_ = dark;
    Apply(window);
}

void FrameHint::Apply(QWidget* window) const {
    if (!dark_ || window == nullptr) {
        return;
    }
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (x11 == nullptr || x11->connection() == nullptr) {
        return;
    }
    xcb_connection_t* connection = x11->connection();
    xcb_atom_t variant = Atom(connection, "_GTK_THEME_VARIANT");
    xcb_atom_t utf8 = Atom(connection, "UTF8_STRING");
    if (variant == XCB_ATOM_NONE || utf8 == XCB_ATOM_NONE) {
        return;
    }
    const char* value = *dark_ ? "dark" : "light";
    // Format 8 counts in bytes, so "dark" is sent as 4 without its terminator. winId creates the
    // native window if there is none yet.
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(window->winId()),
                        variant, utf8, 8, static_cast<uint32_t>(std::strlen(value)), value);
    xcb_flush(connection);
}

}  // namespace tandrell::host
