/*
 * Splits raw chat text with regular expressions, either into fenced blocks and the text around
 * them or into inline spans. parseSegments cuts out the blocks; inlineMatches gathers candidates
 * of five kinds through collect and keeps those that do not overlap. Neither calls the other, so a
 * caller that wants no spans inside fenced code has to split first. previewText flattens the same
 * markup to one line. The expressions are function-local statics, built on first use and shared by
 * later calls.
 */
#include "chat/screens/formatting/message_markup.h"

#include <QtCore/QRegularExpression>

#include <algorithm>

namespace tandrell::chat::screens {
namespace {

// ECMAScript's \s: the Unicode white space and line terminators. PCRE's \s without Unicode properties
// is ASCII only.
#define TANDRELL_JS_SPACE \
    R"(\t\n\x{0B}\f\r \x{A0}\x{1680}\x{2000}-\x{200A}\x{2028}\x{2029}\x{202F}\x{205F}\x{3000}\x{FEFF})"

// Group 1 is the boundary before, group 2 the body and group 3 the boundary after; collect relies
// on these numbers. The body must begin and end with neither white space nor the marker, the
// optional inner part lets a single character through, and line breaks may stand inside. \z is
// used because PCRE's $ also matches before a final line break.
QString emphasisPattern(QChar marker) {
    // (^|[\s(>])M([^\sM](?:[^M]*[^\sM])?)M([\s)<.,!?;:]|$)
    const QString m = QRegularExpression::escape(QString(marker));
    const QString space = QStringLiteral(TANDRELL_JS_SPACE);
    return QStringLiteral("(^|[%1(>])%2([^%1%2](?:[^%2]*[^%1%2])?)%2([%1)<.,!?;:]|\\z)").arg(space, m);
}

const QRegularExpression& boldRegex() {
    static const QRegularExpression re(emphasisPattern(u'*'));
    return re;
}
const QRegularExpression& italicRegex() {
    static const QRegularExpression re(emphasisPattern(u'_'));
    return re;
}
const QRegularExpression& strikeRegex() {
    static const QRegularExpression re(emphasisPattern(u'~'));
    return re;
}
const QRegularExpression& urlRegex() {
    static const QRegularExpression re(QStringLiteral("https?://[^" TANDRELL_JS_SPACE "<>\\[\\]()]+"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re;
}
const QRegularExpression& inlineCodeRegex() {
    static const QRegularExpression re(QStringLiteral("`([^`\\n]+?)`"));
    return re;
}
const QRegularExpression& codeBlockRegex() {
    // [\s\S] is ECMAScript's "any character including line breaks"; \w stays ASCII without UCP.
    static const QRegularExpression re(QStringLiteral("```([A-Za-z0-9_]*)\\r?\\n([\\s\\S]*?)```"));
    return re;
}
const QRegularExpression& finalLineBreakRegex() {
    static const QRegularExpression re(QStringLiteral("\\r?\\n\\z"));
    return re;
}
// The first class is greedy but gives back the last \n of the run, so a white space run with
// several line breaks is one match. A run without \n does not match and keeps its spaces.
const QRegularExpression& lineBreakRunRegex() {
    static const QRegularExpression re(QStringLiteral("[" TANDRELL_JS_SPACE "]*\\n[" TANDRELL_JS_SPACE "]*"));
    return re;
}

bool isJsSpace(QChar c) {
    static const QRegularExpression re(QStringLiteral("[" TANDRELL_JS_SPACE "]"));
    return re.match(QString(c)).hasMatch();
}

QString trimmedBoth(const QString& text) {
    int first = 0;
    while (first < text.size() && isJsSpace(text.at(first))) ++first;
    return trimmedEnd(text.mid(first));
}

// For emphasis the offsets leave out groups 1 and 3: in "x *b*." the match is [1, 6), both
// boundaries are one character long, and the span becomes [2, 5) with the text "b".
void collect(const QRegularExpression& re, const QString& text, InlineKind kind,
             std::vector<InlineMatch>& out) {
    auto it = re.globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        if (kind == InlineKind::code) {
            out.push_back({int(m.capturedStart()), int(m.capturedEnd()), kind, m.captured(1)});
        } else if (kind == InlineKind::link) {
            out.push_back({int(m.capturedStart()), int(m.capturedEnd()), kind, m.captured(0)});
        } else {
            // The boundary characters stay outside the span; the trailing one is consumed by the match.
            out.push_back({int(m.capturedStart() + m.capturedLength(1)),
                           int(m.capturedEnd() - m.capturedLength(3)), kind, m.captured(2)});
        }
    }
}

}  // namespace

// position is the end of the last block, so the text between blocks is copied unchanged and
// adjoining blocks get no empty TextSegment between them.
std::vector<Segment> parseSegments(const QString& text) {
    std::vector<Segment> segments;
    qsizetype position = 0;
    auto it = codeBlockRegex().globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        if (m.capturedStart() > position)
            segments.emplace_back(TextSegment{text.mid(position, m.capturedStart() - position)});
        QString code = m.captured(2);
        code.remove(finalLineBreakRegex());
        segments.emplace_back(CodeBlockSegment{m.captured(1), code});
        position = m.capturedEnd();
    }
    if (position < text.size())
        segments.emplace_back(TextSegment{text.mid(position)});
    return segments;
}

std::vector<InlineMatch> inlineMatches(const QString& text) {
    std::vector<InlineMatch> candidates;
    collect(inlineCodeRegex(), text, InlineKind::code, candidates);
    collect(boldRegex(), text, InlineKind::bold, candidates);
    collect(italicRegex(), text, InlineKind::italic, candidates);
    collect(strikeRegex(), text, InlineKind::strike, candidates);
    collect(urlRegex(), text, InlineKind::link, candidates);
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const InlineMatch& a, const InlineMatch& b) { return a.start < b.start; });
    std::vector<InlineMatch> kept;
    for (auto& candidate : candidates) {
        if (kept.empty() || candidate.start >= kept.back().end)
            kept.push_back(std::move(candidate));
    }
    return kept;
}

QString firstLink(const QString& text) {
    return urlRegex().match(text).captured(0);
}

QString trimmedEnd(const QString& text) {
    qsizetype end = text.size();
    while (end > 0 && isJsSpace(text.at(end - 1))) --end;
    return text.left(end);
}

QString previewText(const QString& text) {
    QString out;
    qsizetype position = 0;
    auto blocks = codeBlockRegex().globalMatch(text);
    while (blocks.hasNext()) {
        const auto m = blocks.next();
        out += text.mid(position, m.capturedStart() - position);
        out += trimmedBoth(m.captured(2));
        position = m.capturedEnd();
    }
    out += text.mid(position);
    // Has to run before the line breaks are folded: otherwise "`a\nb`" would first become "`a b`"
    // and then lose its backticks.
    out.replace(inlineCodeRegex(), QStringLiteral("\\1"));
    out.replace(lineBreakRunRegex(), QStringLiteral(" "));
    return trimmedBoth(out);
}

}  // namespace tandrell::chat::screens
