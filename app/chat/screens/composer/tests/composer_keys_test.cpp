/*
 * Checks the pure function that turns a key event into an action of the composer: send, line
 * break, paste or pass on. The events are built by hand and never delivered to a widget, so no
 * application or keyboard is needed. The second argument of composerKeyAction is the scan code of
 * the key that carries V; with it a paste is recognised by the key's position as well as by its
 * letter, and with 0 by the letter alone.
 */
#include "chat/screens/composer/composer_keys.h"

#include <gtest/gtest.h>
#include <QtGui/QKeyEvent>

namespace tandrell::chat::screens {
namespace {

// The scan code the tests declare to be the V key; other keys in the table carry different codes.
constexpr quint32 kV = 55;

struct KeyCase {
    const char* name;
    QEvent::Type type;
    int key;
    Qt::KeyboardModifiers modifiers;
    bool repeat;
    quint32 scanCode;
    ComposerKeyAction expected;
};

TEST(ComposerKeysTest, MapsKeyEventsToActions) {
    const Qt::KeyboardModifiers none = Qt::NoModifier;
    // Repeats are treated differently: a held Enter goes on sending, while a held Ctrl+V pastes
    // once and then passes on. An added Shift or Alt takes the paste away, but Ctrl on Enter
    // changes nothing.
    const KeyCase cases[] = {
        {"Enter", QEvent::KeyPress, Qt::Key_Return, none, false, 36, ComposerKeyAction::send},
        {"Enter repeated", QEvent::KeyPress, Qt::Key_Return, none, true, 36, ComposerKeyAction::send},
        {"Ctrl+Enter still sends", QEvent::KeyPress, Qt::Key_Return, Qt::ControlModifier, false, 36,
         ComposerKeyAction::send},
        {"Shift+Enter", QEvent::KeyPress, Qt::Key_Return, Qt::ShiftModifier, false, 36,
         ComposerKeyAction::lineBreak},
        {"Shift+Enter repeated", QEvent::KeyPress, Qt::Key_Return, Qt::ShiftModifier, true, 36,
         ComposerKeyAction::lineBreak},
        {"keypad Enter", QEvent::KeyPress, Qt::Key_Enter, Qt::KeypadModifier, false, 104,
         ComposerKeyAction::passOn},
        {"Enter released", QEvent::KeyRelease, Qt::Key_Return, none, false, 36, ComposerKeyAction::passOn},
        {"Ctrl+V", QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier, false, kV, ComposerKeyAction::paste},
        {"Meta+V", QEvent::KeyPress, Qt::Key_V, Qt::MetaModifier, false, kV, ComposerKeyAction::paste},
        {"Ctrl+V as a shortcut override", QEvent::ShortcutOverride, Qt::Key_V, Qt::ControlModifier, false, kV,
         ComposerKeyAction::paste},
        {"Ctrl+V repeated", QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier, true, kV,
         ComposerKeyAction::passOn},
        {"Ctrl+Shift+V", QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier, false, kV,
         ComposerKeyAction::passOn},
        {"Ctrl+Alt+V", QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier | Qt::AltModifier, false, kV,
         ComposerKeyAction::passOn},
        {"plain V", QEvent::KeyPress, Qt::Key_V, none, false, kV, ComposerKeyAction::passOn},
        {"Ctrl+V released", QEvent::KeyRelease, Qt::Key_V, Qt::ControlModifier, false, kV,
         ComposerKeyAction::passOn},
        // A Cyrillic layout: the key that carries V gives another letter.
        {"Ctrl + the V key on another layout", QEvent::KeyPress, 0x043c, Qt::ControlModifier, false, kV,
         ComposerKeyAction::paste},
        {"Ctrl + another key on another layout", QEvent::KeyPress, 0x0441, Qt::ControlModifier, false, 54,
         ComposerKeyAction::passOn},
        {"Ctrl+C", QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier, false, 54, ComposerKeyAction::passOn},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The text stays empty, so the mapping can rest only on type, key, modifiers, scan code
        // and the repeat flag. The two zeros are the native virtual key and native modifiers.
        const QKeyEvent event(c.type, c.key, c.modifiers, c.scanCode, 0, 0, QString(), c.repeat);
        EXPECT_EQ(composerKeyAction(event, kV), c.expected);
    }
}

TEST(ComposerKeysTest, WithoutAScanCodeOnlyTheLetterCounts) {
    // The event carries code 55, but the caller passes 0 for the V key, so the position cannot
    // match and the Cyrillic letter is no V.
    const QKeyEvent other(QEvent::KeyPress, 0x043c, Qt::ControlModifier, kV, 0, 0);
    EXPECT_EQ(composerKeyAction(other, 0), ComposerKeyAction::passOn);
    const QKeyEvent v(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier, 0, 0, 0);
    EXPECT_EQ(composerKeyAction(v, 0), ComposerKeyAction::paste);
}

}  // namespace
}  // namespace tandrell::chat::screens
