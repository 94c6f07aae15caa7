#pragma once

#include <QtCore/QString>

#include <variant>
#include <vector>

namespace tandrell::chat::screens {

// Chat markup as the senders' clients write it: *bold*, _italic_, ~strike~, `code`, http(s) links and
// fenced blocks. The patterns are read with ECMAScript's meaning: "$" is the end of the whole text, the
// fence's language is ASCII word characters and white space includes Unicode's.

struct TextSegment {
    QString text;
    bool operator==(const TextSegment&) const = default;
};

struct CodeBlockSegment {
    QString language;  // as written after the fence; may be empty
    QString code;      // without the one line break before the closing fence
    bool operator==(const CodeBlockSegment&) const = default;
};

using Segment = std::variant<TextSegment, CodeBlockSegment>;

// The text split at its fenced blocks; an empty text gives no segments.
std::vector<Segment> parseSegments(const QString& text);

enum class InlineKind { code, bold, italic, strike, link };

// A span of the text: [start, end) in UTF-16 units of the source, and what it shows.
struct InlineMatch {
    int start = 0;
    int end = 0;
    InlineKind kind = InlineKind::code;
    QString text;
    bool operator==(const InlineMatch&) const = default;
};

// The spans that are shown, in order: the earliest wins, spans never nest or overlap.
std::vector<InlineMatch> inlineMatches(const QString& text);

// The first http(s) link of the text, as the spans find links; empty when there is none. The link preview
// is fetched for it.
QString firstLink(const QString& text);

// The text without white space at its end (its start is kept).
QString trimmedEnd(const QString& text);

// A one-line form for the chats pane: blocks become their trimmed code, inline code its content, line
// breaks with their surrounding white space one space.
QString previewText(const QString& text);

}  // namespace tandrell::chat::screens
