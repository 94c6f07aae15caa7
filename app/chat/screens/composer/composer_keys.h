#pragma once

#include <QtCore/QtGlobal>

class QKeyEvent;

namespace tandrell::chat::screens {

// What the composer's field does with a key event.
enum class ComposerKeyAction {
    passOn,     // the text field's own handling
    send,       // Enter: send (consumed also when nothing is sent)
    lineBreak,  // Shift+Enter: the selection becomes one line feed
    paste,      // Ctrl/Meta+V: files before text
};

// The scan code of the key that carries V on a Latin layout, so that the paste works by the physical key
// on other layouts too; 0 when the platform gives none.
quint32 physicalVScanCode();

// Only key-down and key-repeat act; the main Enter key (not the keypad's) on both, V on key-down only,
// with Control or Meta held and neither Shift nor Alt.
ComposerKeyAction composerKeyAction(const QKeyEvent& event, quint32 vScanCode = physicalVScanCode());

}  // namespace tandrell::chat::screens
