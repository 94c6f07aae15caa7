#pragma once

#include <QColor>
#include <QIcon>

class QAbstractButton;
class QToolButton;
class QWidget;

namespace tandrell::chat::screens {

// The colours both forms of the conversation header use, from the theme in effect at `context`.
struct HeaderColors {
    QColor background;  // the primary container, the primary colour when the theme has none
    QColor foreground;  // on-primary: icons and texts
    int titlePixelSize = 18;

    static HeaderColors of(const QWidget* context);
};

// An icon of the embedded set (":/icons/<style>_<name>.svg") in one colour.
QIcon headerIcon(const char* styledName, QColor color, int size = 24);
// The back arrow, pointing towards the reading start of `direction`.
QIcon headerBackIcon(QColor color, Qt::LayoutDirection direction);
// Gives the button the back arrow in `color`, pointing towards its reading start, and again whenever its
// direction changes (a window turned right to left after the button was made). Calling it again changes
// the colour.
void setBackArrow(QAbstractButton* button, QColor color);

// An icon button of a bar: no frame, a round highlight in the foreground colour under the pointer, while
// pressed and with keyboard focus (a click leaves the focus where it was).
QToolButton* headerButton(const QString& name, QWidget* parent);
void styleHeaderButton(QToolButton* button, QColor foreground);

// Keeps a label's or a field's text at the reading start of its own direction, whatever the text's script
// (the widgets otherwise align by the script of the text).
void keepAtReadingStart(QWidget* labelOrField);

}  // namespace tandrell::chat::screens
