/*
 * Decides what a key event means for the composer, without acting on it. The scan code for V comes
 * from the platform name and is used beside the logical key, so the answer depends only on the
 * event and that code.
 */
#include "chat/screens/composer/composer_keys.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>

namespace tandrell::chat::screens {

namespace {

// X keycodes are the evdev codes plus 8 (V is 47); Windows gives the set-1 scan code.
constexpr quint32 kXkbV = 55;
constexpr quint32 kWindowsV = 0x2F;

// A scan code of 0 means unknown and switches the physical test off; otherwise events without a
// native code would count as V.
bool isV(const QKeyEvent& event, quint32 vScanCode) {
    return event.key() == Qt::Key_V || (vScanCode != 0 && event.nativeScanCode() == vScanCode);
}

}  // namespace

quint32 physicalVScanCode() {
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("xcb") || platform.startsWith(QLatin1String("wayland"))) {
        return kXkbV;
    }
    if (platform == QLatin1String("windows")) {
        return kWindowsV;
    }
    return 0;
}

ComposerKeyAction composerKeyAction(const QKeyEvent& event, quint32 vScanCode) {
    if (event.type() != QEvent::KeyPress && event.type() != QEvent::ShortcutOverride) {
        return ComposerKeyAction::passOn;
    }
    const Qt::KeyboardModifiers modifiers = event.modifiers();
    // Auto-repeat is not checked here, unlike for paste below. Control or Alt with Enter still
    // sends, as only Shift is looked at.
    if (event.key() == Qt::Key_Return && !(modifiers & Qt::KeypadModifier)) {
        return (modifiers & Qt::ShiftModifier) ? ComposerKeyAction::lineBreak : ComposerKeyAction::send;
    }
    const bool command = modifiers & (Qt::ControlModifier | Qt::MetaModifier);
    const bool other = modifiers & (Qt::ShiftModifier | Qt::AltModifier);
    if (!event.isAutoRepeat() && command && !other && isV(event, vScanCode)) {
        return ComposerKeyAction::paste;
    }
    return ComposerKeyAction::passOn;
}

}  // namespace tandrell::chat::screens
