#pragma once

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QUrl>
#include <QtGui/QColor>
#include <QtGui/QFont>
#include <QtGui/QTextLayout>

#include <vector>

namespace tandrell::chat::screens {

// The looks of the spans of one text.
struct SpanStyles {
    QFont font;
    QColor color;
    QFont codeFont;
    QColor codeColor;
    QColor codeBackground;  // transparent: no box
    QColor linkColor;
    bool linksReact = true;  // false: links are drawn but do nothing
};

// A text as format ranges over what is shown (markers removed); never markup.
struct FormattedText {
    struct Link {
        int start = 0;
        int end = 0;
        QString target;  // the link's text, as tapped
    };
    QString text;
    QList<QTextLayout::FormatRange> formats;
    std::vector<Link> links;                    // only when links react
    std::vector<std::pair<int, int>> codeRuns;  // [start, end) of inline code, for their boxes
};

FormattedText formatSpans(const QString& text, const SpanStyles& styles);

// The styles of a bubble's text at `fontSize`, and of a one-line preview in `font` and `color`.
SpanStyles messageSpanStyles(const QFont& base, const QColor& color, double fontSize, bool dark);
SpanStyles previewSpanStyles(const QFont& font, const QColor& color);

// Font size of inline and block code, and of a block's language header.
double codeFontSize(double fontSize);
double codeHeaderFontSize(double fontSize);

}  // namespace tandrell::chat::screens
