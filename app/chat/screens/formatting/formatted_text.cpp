/*
 * Turns message text into the shown string plus format ranges, and builds the style sets that
 * decide how those ranges look. A caller first takes a SpanStyles for a bubble or a preview, then
 * passes it to formatSpans, which walks the inline matches and fills one FormattedText. Link and
 * code positions in the result count characters of the shown string, not of the source text, since
 * markers are dropped on the way.
 */
#include "chat/screens/formatting/formatted_text.h"

#include "chat/screens/formatting/message_markup.h"

#include <algorithm>

namespace tandrell::chat::screens {
namespace {

const QColor kLinkBlue = QColor::fromRgba(0xFF2196F3);

QTextCharFormat baseFormat(const SpanStyles& styles) {
    QTextCharFormat format;
    format.setFont(styles.font);
    format.setForeground(styles.color);
    return format;
}

QTextCharFormat formatFor(InlineKind kind, const SpanStyles& styles) {
    // Starting from the base format matters: setFont overwrites the font properties, so weight,
    // slant and strike-out must be set after it.
    QTextCharFormat format = baseFormat(styles);
    switch (kind) {
        case InlineKind::code:
            format.setFont(styles.codeFont);
            format.setForeground(styles.codeColor);
            break;
        case InlineKind::bold:
            format.setFontWeight(QFont::DemiBold);
            break;
        case InlineKind::italic:
            format.setFontItalic(true);
            break;
        case InlineKind::strike:
            format.setFontStrikeOut(true);
            break;
        case InlineKind::link:
            format.setForeground(styles.linkColor);
            format.setFontUnderline(true);
            break;
    }
    return format;
}

}  // namespace

FormattedText formatSpans(const QString& text, const SpanStyles& styles) {
    FormattedText out;
    const QTextCharFormat plain = baseFormat(styles);
    auto append = [&out](const QString& piece, const QTextCharFormat& format) {
        if (piece.isEmpty())
            return;
        // The range starts at the length before the piece is added, so this must run before the
        // text grows. Ranges therefore follow one another without gaps.
        out.formats.append({int(out.text.size()), int(piece.size()), format});
        out.text += piece;
    };
    // Counts in the source text, while the offsets stored in the result count in the shown one.
    // With 9 source characters and a bold match over [2, 7) showing one character, the ranges are
    // 0 to 2 plain, 2 to 3 bold and 3 to 5 plain. This relies on matches coming in order and not
    // overlapping.
    int position = 0;
    for (const auto& match : inlineMatches(text)) {
        if (position < match.start)
            append(text.mid(position, match.start - position), plain);
        const int shownStart = int(out.text.size());
        append(match.text, formatFor(match.kind, styles));
        const int shownEnd = int(out.text.size());
        if (match.kind == InlineKind::link && styles.linksReact)
            out.links.push_back({shownStart, shownEnd, match.text});
        if (match.kind == InlineKind::code && styles.codeBackground.alpha() > 0)
            out.codeRuns.emplace_back(shownStart, shownEnd);
        position = match.end;
    }
    if (position < text.size())
        append(text.mid(position), plain);
    return out;
}

double codeFontSize(double fontSize) {
    // A size of 14 gives 13, while 10 is raised to 11 and 20 is held at 16.
    return std::clamp(fontSize - 1, 11.0, 16.0);
}
double codeHeaderFontSize(double fontSize) {
    return std::clamp(fontSize - 3, 10.0, 13.0);
}

SpanStyles messageSpanStyles(const QFont& base, const QColor& color, double fontSize, bool dark) {
    SpanStyles styles;
    styles.font = base;
    styles.font.setPixelSize(int(fontSize));
    styles.color = color;
    styles.codeFont = base;
    styles.codeFont.setFamily(QStringLiteral("monospace"));
    styles.codeFont.setStyleHint(QFont::Monospace);
    // The cast drops the fraction: 14.5 gives 13.5, set as 13 pixels.
    styles.codeFont.setPixelSize(int(codeFontSize(fontSize)));
    styles.codeColor = QColor::fromRgba(dark ? 0xFFE0E0E0 : 0xFFD63384);
    styles.codeBackground = dark ? QColor(255, 255, 255, 20) : QColor(0, 0, 0, 15);
    styles.linkColor = kLinkBlue;
    return styles;
}

SpanStyles previewSpanStyles(const QFont& font, const QColor& color) {
    SpanStyles styles;
    styles.font = font;
    styles.color = color;
    styles.codeFont = font;
    styles.codeFont.setFamily(QStringLiteral("monospace"));
    styles.codeFont.setStyleHint(QFont::Monospace);
    styles.codeColor = color;
    // Zero alpha also keeps formatSpans from recording code runs, so a preview gets no boxes.
    styles.codeBackground = Qt::transparent;
    styles.linkColor = color.isValid() ? color : kLinkBlue;
    styles.linksReact = false;
    return styles;
}

}  // namespace tandrell::chat::screens
