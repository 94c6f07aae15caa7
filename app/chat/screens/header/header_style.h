#pragma once

#include <QColor>
#include <QIcon>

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

}  // namespace tandrell::chat::screens
