#pragma once

#include "chat/screens/bubble/bubble_layout.h"
#include "chat/screens/formatting/formatted_text.h"

#include <QtGui/QTextLayout>

namespace tandrell::chat::screens {

// Text laid out for a row. `maxLines` 0 means no limit; a longer text ends in an ellipsis.
struct TextRequest {
    QString text;
    QFont font;
    QColor color;
    QList<QTextLayout::FormatRange> formats;  // over `text`
    int maxLines = 0;
    bool wrap = true;
    Qt::LayoutDirection direction = Qt::LeftToRight;
};

// The widest line of the text laid out without wrapping (explicit line breaks kept).
double naturalWidth(const TextRequest& request);
// The text laid out in `width` with its top-left at `topLeft`; the rect's width is `width`.
BubbleText layoutText(const TextRequest& request, QPointF topLeft, double width);
// A formatted text (links and inline code boxes placed too).
BubbleText layoutFormatted(const FormattedText& formatted, const SpanStyles& styles, QPointF topLeft,
                           double width, Qt::LayoutDirection direction);
TextRequest formattedRequest(const FormattedText& formatted, const SpanStyles& styles,
                             Qt::LayoutDirection direction);

}  // namespace tandrell::chat::screens
