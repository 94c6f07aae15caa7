/*
 * Rebuilds a tree of classed nodes from the highlighter's flat markup in one pass, without a
 * general HTML parser. Text between tags becomes leaf nodes with their entities decoded, and each
 * span becomes a node that holds its children. Anything outside this narrow form gives no tree at
 * all rather than a partial one, whereas empty input gives an empty tree.
 */
#include "chat/screens/formatting/highlight_markup.h"

#include <utility>

namespace tandrell::chat::screens {
namespace {

// Decodes once, from left to right, and never rereads its output: "&amp;lt;" becomes "&lt;", not a
// bare less-than sign. An ampersand that starts no listed entity is kept as it is.
QString decodeEntities(QStringView text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != u'&') {
            out += text[i];
            continue;
        }
        static const std::pair<QLatin1StringView, QChar> entities[] = {
            {QLatin1StringView("&amp;"), u'&'},   {QLatin1StringView("&lt;"), u'<'},
            {QLatin1StringView("&gt;"), u'>'},    {QLatin1StringView("&quot;"), u'"'},
            {QLatin1StringView("&#x27;"), u'\''}, {QLatin1StringView("&#39;"), u'\''}};
        bool matched = false;
        for (const auto& [entity, character] : entities) {
            if (text.mid(i).startsWith(entity)) {
                out += character;
                // One less than the entity's length, because the loop adds the last step.
                i += entity.size() - 1;
                matched = true;
                break;
            }
        }
        if (!matched)
            out += u'&';
    }
    return out;
}

}  // namespace

std::optional<std::vector<HighlightNode>> parseHighlightMarkup(const QString& markup) {
    static const QLatin1StringView open("<span class=\"");
    static const QLatin1StringView close("</span>");
    // The bottom list collects the top-level nodes and each open span adds one, so this stays one
    // longer than the class list.
    std::vector<std::vector<HighlightNode>> stack(1);
    std::vector<QString> classes;
    qsizetype i = 0;
    // Does not move the read position; the caller must set it past the tag afterwards.
    auto flushText = [&](qsizetype end) {
        if (end > i)
            stack.back().push_back({QString(), decodeEntities(QStringView(markup).mid(i, end - i)), {}});
    };
    while (i < markup.size()) {
        const qsizetype tag = markup.indexOf(u'<', i);
        if (tag < 0) {
            flushText(markup.size());
            break;
        }
        flushText(tag);
        if (QStringView(markup).mid(tag).startsWith(open)) {
            const qsizetype nameStart = tag + open.size();
            const qsizetype nameEnd = markup.indexOf(QLatin1StringView("\">"), nameStart);
            if (nameEnd < 0)
                return std::nullopt;
            QString name = markup.mid(nameStart, nameEnd - nameStart);
            // Only the leading prefix goes, so "hljs-keyword" becomes "keyword" and further
            // classes in the attribute stay.
            if (name.startsWith(QLatin1StringView("hljs-")))
                name.remove(0, 5);
            classes.push_back(name);
            stack.emplace_back();
            i = nameEnd + 2;
        } else if (QStringView(markup).mid(tag).startsWith(close)) {
            if (classes.empty())
                return std::nullopt;
            // The children are moved out before the pop, and the finished node then joins its
            // parent's list.
            HighlightNode node{classes.back(), QString(), std::move(stack.back())};
            stack.pop_back();
            classes.pop_back();
            stack.back().push_back(std::move(node));
            i = tag + close.size();
        } else {
            return std::nullopt;  // the library escapes every other "<"
        }
    }
    // A span left open means the markup was cut short.
    if (!classes.empty())
        return std::nullopt;
    return std::move(stack.front());
}

}  // namespace tandrell::chat::screens
