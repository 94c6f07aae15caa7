#pragma once

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtGui/QColor>
#include <QtGui/QFont>
#include <QtGui/QTextLayout>

#include <chrono>
#include <cstddef>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QJSEngine;

namespace tandrell::chat::screens {

// Code larger than this is shown uncoloured; a run longer than the limit is cut and shown uncoloured.
inline constexpr qsizetype kHighlightMaximumBytes = 20 * 1024;
inline constexpr std::chrono::milliseconds kHighlightTimeLimit{100};
// The first run after loading the library compiles its functions: it may take this many time limits.
inline constexpr int kHighlightWarmUpFactor = 20;
inline constexpr std::size_t kHighlightCacheEntries = 256;

// One node of the highlighter's tree: a class name (maybe empty) and either a text or children.
struct HighlightNode {
    QString className;
    QString text;
    std::vector<HighlightNode> children;
    bool operator==(const HighlightNode&) const = default;
};

// The code-colouring library run in a script engine on the UI thread. The library is read once, at the
// first block that asks for it; results are kept per language and code.
class CodeHighlighter {
public:
    static QString defaultScriptPath();
    static CodeHighlighter& instance();

    explicit CodeHighlighter(QString scriptPath = defaultScriptPath(),
                             std::chrono::milliseconds timeLimit = kHighlightTimeLimit);
    ~CodeHighlighter();
    CodeHighlighter(const CodeHighlighter&) = delete;
    CodeHighlighter& operator=(const CodeHighlighter&) = delete;

    // The tree of `code` in `language` (looked up lower-cased, then by alias); none when the language is
    // unknown or empty, the code too large, the run cut or the library missing: the caller shows plain text.
    std::optional<std::vector<HighlightNode>> highlight(const QString& language, const QString& code);
    bool available();

private:
    bool load();
    std::optional<std::vector<HighlightNode>> run(const QString& language, const QString& code);

    QString scriptPath_;
    std::chrono::milliseconds timeLimit_;
    std::unique_ptr<QJSEngine> engine_;
    bool loaded_ = false;
    bool failed_ = false;
    using Key = std::pair<QString, QString>;
    std::list<std::pair<Key, std::optional<std::vector<HighlightNode>>>> order_;
    std::map<Key, decltype(order_)::iterator> cache_;
};

// The library's output (spans with class names, text escaped) as a tree; none when it is not that form.
std::optional<std::vector<HighlightNode>> parseHighlightMarkup(const QString& markup);

// The code's text with format ranges from the dark or light colour map; nodes without a known class
// keep the block's own format.
struct HighlightedCode {
    QString text;
    QList<QTextLayout::FormatRange> formats;
};
HighlightedCode colourCode(const std::vector<HighlightNode>& nodes, bool dark, const QFont& font);

// The colour map's root text and background.
QColor codeRootText(bool dark);
QColor codeRootBackground(bool dark);

}  // namespace tandrell::chat::screens
