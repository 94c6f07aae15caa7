#include "chat/screens/bubble/bubble_text.h"

#include <QtGui/QFontMetricsF>

#include <algorithm>
#include <cmath>

namespace tandrell::chat::screens {
namespace {

// QTextLayout breaks lines only at the Unicode line separator; the length stays the same.
QString withLineSeparators(QString text) {
    text.replace(u'\n', QChar::LineSeparator);
    return text;
}

std::shared_ptr<QTextLayout> build(const TextRequest& request, double width, bool wrap) {
    auto layout = std::make_shared<QTextLayout>(withLineSeparators(request.text), request.font);
    // A row's text is drawn again at every frame it shows: keep its shaped glyphs, or each paint shapes it
    // anew.
    layout->setCacheEnabled(true);
    // Each text reads in its own direction; the row's direction only decides the side it is aligned to.
    QTextOption option(Qt::AlignAbsolute | Qt::AlignTop |
                       (request.direction == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft));
    option.setTextDirection(Qt::LayoutDirectionAuto);
    option.setWrapMode(wrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    layout->setTextOption(option);
    QList<QTextLayout::FormatRange> formats = request.formats;
    if (request.color.isValid()) {
        QTextCharFormat base;
        base.setForeground(request.color);
        formats.prepend({0, int(request.text.size()), base});
    }
    layout->setFormats(formats);
    layout->beginLayout();
    double y = 0;
    for (int count = 0;; ++count) {
        QTextLine line = layout->createLine();
        if (!line.isValid())
            break;
        // A line that does not wrap may run past its width (code scrolls); aligned within the width.
        line.setLineWidth(width > 0 ? width : 1e6);
        line.setPosition(QPointF(0, y));
        y += line.height();
        if (request.maxLines > 0 && count + 1 >= request.maxLines)
            break;
    }
    layout->endLayout();
    return layout;
}

bool truncated(const QTextLayout& layout) {
    if (layout.lineCount() == 0)
        return false;
    const QTextLine last = layout.lineAt(layout.lineCount() - 1);
    return last.textStart() + last.textLength() < layout.text().size();
}

// Keeps the lines that fit and ends the last one in an ellipsis.
TextRequest elided(const TextRequest& request, const QTextLayout& layout, double width) {
    const QTextLine last = layout.lineAt(layout.lineCount() - 1);
    const QString rest = request.text.mid(last.textStart()).replace(u'\n', u' ');
    const QString shortened = QFontMetricsF(request.font).elidedText(rest, Qt::ElideRight, width);
    TextRequest out = request;
    out.text = request.text.left(last.textStart()) + shortened;
    return out;
}

}  // namespace

double naturalWidth(const TextRequest& request) {
    if (request.text.isEmpty())
        return 0;
    const auto layout = build(request, 0, false);
    double widest = 0;
    for (int i = 0; i < layout->lineCount(); ++i)
        widest = std::max(widest, layout->lineAt(i).naturalTextWidth());
    return std::ceil(widest);
}

BubbleText layoutText(const TextRequest& request, QPointF topLeft, double width) {
    auto layout = build(request, width, request.wrap);
    if (request.maxLines > 0 && truncated(*layout))
        layout = build(elided(request, *layout, width), width, request.wrap);
    BubbleText out;
    const QRectF bounds = layout->boundingRect();
    out.rect = QRectF(topLeft, QSizeF(width, std::ceil(bounds.height())));
    out.text = layout;
    return out;
}

TextRequest formattedRequest(const FormattedText& formatted, const SpanStyles& styles,
                             Qt::LayoutDirection direction) {
    return {formatted.text, styles.font, styles.color, formatted.formats, 0, true, direction};
}

BubbleText layoutFormatted(const FormattedText& formatted, const SpanStyles& styles, QPointF topLeft,
                           double width, Qt::LayoutDirection direction) {
    BubbleText out = layoutText(formattedRequest(formatted, styles, direction), topLeft, width);
    const QTextLayout& layout = *out.text;
    // The rects of a range, one per line it touches.
    auto rectsOf = [&](int start, int end, auto&& sink) {
        for (int i = 0; i < layout.lineCount(); ++i) {
            const QTextLine line = layout.lineAt(i);
            const int from = std::max(start, line.textStart());
            const int to = std::min(end, line.textStart() + line.textLength());
            if (from >= to)
                continue;
            const double x1 = line.cursorToX(from);
            const double x2 = line.cursorToX(to);
            sink(QRectF(topLeft.x() + std::min(x1, x2), topLeft.y() + line.y(), std::abs(x2 - x1),
                        line.height()));
        }
    };
    for (const auto& link : formatted.links)
        rectsOf(link.start, link.end, [&](const QRectF& r) { out.links.emplace_back(r, QUrl(link.target)); });
    for (const auto& [start, end] : formatted.codeRuns)
        rectsOf(start, end, [&](const QRectF& r) { out.codeBoxes.push_back(r.adjusted(-4, 1, 4, -1)); });
    out.codeBackground = styles.codeBackground;
    return out;
}

}  // namespace tandrell::chat::screens
