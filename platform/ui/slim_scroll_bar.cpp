/*
 * Restyles a scroll bar through one Qt style sheet, in which only the margin at the ends varies.
 */
#include "platform/ui/slim_scroll_bar.h"

#include <QtWidgets/QScrollBar>

namespace platform::ui {

void makeSlimScrollBar(QScrollBar* bar, int endMargin) {
    // Of the 8px width, 2px go on each side, leaving a 4px handle that the 2px radius rounds
    // fully.
    bar->setStyleSheet(
        QStringLiteral("QScrollBar:vertical { background: transparent; width: 8px; margin: %1px 2px; }"
                       "QScrollBar::handle:vertical { background: rgba(128, 128, 128, 115); border-radius: "
                       "2px; min-height: 32px; }"
                       "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
                       "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }")
            .arg(endMargin));
}

}  // namespace platform::ui
