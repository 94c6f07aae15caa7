#include "chat/screens/formatting/code_highlighter.h"

#include <QtCore/QFile>
#include <QtCore/QLoggingCategory>
#include <QtQml/QJSEngine>

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace tandrell::chat::screens {
namespace {

struct CodeStyle {
    QRgb color = 0;  // 0: keep
    int weight = -1;
    bool italic = false;
    bool underline = false;
    QRgb background = 0;
};

using ColourMap = std::map<QString, CodeStyle>;

void put(ColourMap& map, std::initializer_list<const char*> names, CodeStyle style) {
    for (const char* name : names) map[QString::fromLatin1(name)] = style;
}

const ColourMap& darkMap() {
    static const ColourMap map = [] {
        ColourMap m;
        put(m, {"comment", "quote"}, {0xFF5C6370, -1, true});
        put(m, {"doctag", "keyword", "formula"}, {0xFFC678DD});
        put(m, {"section", "name", "selector-tag", "deletion", "subst"}, {0xFFE06C75});
        put(m, {"literal"}, {0xFF56B6C2});
        put(m, {"string", "regexp", "addition", "attribute", "meta-string"}, {0xFF98C379});
        put(m, {"built_in"}, {0xFFE6C07B});
        put(m,
            {"attr", "variable", "template-variable", "type", "selector-class", "selector-attr",
             "selector-pseudo", "number"},
            {0xFFD19A66});
        put(m, {"symbol", "bullet", "meta", "selector-id", "title"}, {0xFF61AEEE});
        put(m, {"link"}, {0xFF61AEEE, -1, false, true});
        put(m, {"emphasis"}, {0, -1, true});
        put(m, {"strong"}, {0, 700});
        return m;
    }();
    return map;
}

const ColourMap& lightMap() {
    static const ColourMap map = [] {
        ColourMap m;
        put(m, {"comment", "quote"}, {0xFF999988, -1, true});
        put(m, {"keyword", "selector-tag"}, {0xFF333333, 700});
        put(m, {"subst"}, {0xFF333333, 400});
        put(m, {"number", "literal", "variable", "template-variable"}, {0xFF008080});
        put(m, {"string", "doctag"}, {0xFFDD1144});
        put(m, {"title", "section", "selector-id"}, {0xFF990000, 700});
        put(m, {"type"}, {0xFF445588, 700});
        put(m, {"tag", "name", "attribute"}, {0xFF000080, 400});
        put(m, {"regexp", "link"}, {0xFF009926});
        put(m, {"symbol", "bullet"}, {0xFF990073});
        put(m, {"built_in", "builtin-name"}, {0xFF0086B3});
        put(m, {"meta"}, {0xFF999999, 700});
        put(m, {"deletion"}, {0, -1, false, false, 0xFFFFDDDD});
        put(m, {"addition"}, {0, -1, false, false, 0xFFDDFFDD});
        put(m, {"emphasis"}, {0, -1, true});
        put(m, {"strong"}, {0, 700});
        return m;
    }();
    return map;
}

void applyStyle(QTextCharFormat& format, const CodeStyle& style) {
    if (style.color != 0)
        format.setForeground(QColor::fromRgba(style.color));
    if (style.weight >= 0)
        format.setFontWeight(style.weight);
    if (style.italic)
        format.setFontItalic(true);
    if (style.underline)
        format.setFontUnderline(true);
    if (style.background != 0)
        format.setBackground(QColor::fromRgba(style.background));
}

void colour(const std::vector<HighlightNode>& nodes, const ColourMap& map, const QTextCharFormat& inherited,
            HighlightedCode& out) {
    for (const auto& node : nodes) {
        QTextCharFormat format = inherited;
        // "hljs-title function_": the first class decides.
        const QString name = node.className.section(u' ', 0, 0);
        if (const auto found = map.find(name); found != map.end())
            applyStyle(format, found->second);
        if (node.children.empty()) {
            if (node.text.isEmpty())
                continue;
            out.formats.append({int(out.text.size()), int(node.text.size()), format});
            out.text += node.text;
        } else {
            colour(node.children, map, format, out);
        }
    }
}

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

// Cuts a script run after the limit from a second thread; the engine's interruption is thread-safe.
class Watchdog {
public:
    Watchdog(QJSEngine& engine, std::chrono::milliseconds limit)
        : thread_([this, &engine, limit] {
              std::unique_lock lock(mutex_);
              if (!done_.wait_for(lock, limit, [this] { return finished_; }))
                  engine.setInterrupted(true);
          }) {}
    ~Watchdog() {
        {
            std::lock_guard lock(mutex_);
            finished_ = true;
        }
        done_.notify_one();
        thread_.join();
    }

private:
    std::mutex mutex_;
    std::condition_variable done_;
    bool finished_ = false;
    std::thread thread_;
};

// Hides the script compiler's log lines while it lives, passing every other category on.
class QuietScriptCompiler {
public:
    QuietScriptCompiler() { previous_ = QLoggingCategory::installFilter(&QuietScriptCompiler::filter); }
    ~QuietScriptCompiler() { QLoggingCategory::installFilter(previous_); }
    QuietScriptCompiler(const QuietScriptCompiler&) = delete;
    QuietScriptCompiler& operator=(const QuietScriptCompiler&) = delete;

private:
    static void filter(QLoggingCategory* category) {
        if (qstrcmp(category->categoryName(), "qt.qml.compiler") == 0) {
            category->setEnabled(QtWarningMsg, false);
            category->setEnabled(QtInfoMsg, false);
            category->setEnabled(QtDebugMsg, false);
        } else if (previous_) {
            previous_(category);
        }
    }
    static inline QLoggingCategory::CategoryFilter previous_ = nullptr;
};

}  // namespace

QString CodeHighlighter::defaultScriptPath() {
    return QStringLiteral(TANDRELL_HIGHLIGHT_JS);
}

CodeHighlighter& CodeHighlighter::instance() {
    static CodeHighlighter highlighter;
    return highlighter;
}

CodeHighlighter::CodeHighlighter(QString scriptPath, std::chrono::milliseconds timeLimit)
    : scriptPath_(std::move(scriptPath)), timeLimit_(timeLimit) {}

CodeHighlighter::~CodeHighlighter() = default;

bool CodeHighlighter::available() {
    return load();
}

bool CodeHighlighter::load() {
    if (loaded_ || failed_)
        return loaded_;
    QFile file(scriptPath_);
    if (!file.open(QIODevice::ReadOnly)) {
        failed_ = true;
        return false;
    }
    const QString source = QString::fromUtf8(file.readAll());
    engine_ = std::make_unique<QJSEngine>();
    // The library looks for a browser's global object to register itself on; it announces the end of its
    // version's support on the console at every call, which stays quiet.
    engine_->evaluate(QStringLiteral(
        "var self = this; var console = { log: function() {}, warn: function() {}, error: function() {} };"));
    QJSValue result;
    {
        // The script compiler's remarks on the library's own style are not ours to fix.
        const QuietScriptCompiler quiet;
        result = engine_->evaluate(source, scriptPath_);
    }
    const QJSValue hljs = engine_->globalObject().property(QStringLiteral("hljs"));
    if (result.isError() || !hljs.isObject()) {
        engine_.reset();
        failed_ = true;
        return false;
    }
    // The engine compiles the library's functions at their first call; one small run here keeps that cost
    // out of the first block's time limit.
    QJSValue highlightFunction = hljs.property(QStringLiteral("highlight"));
    {
        Watchdog watchdog(*engine_, timeLimit_ * kHighlightWarmUpFactor);
        highlightFunction.callWithInstance(
            hljs, {QStringLiteral("javascript"), QStringLiteral("var a = [1, 'b']; // c"), true});
    }
    engine_->setInterrupted(false);
    loaded_ = true;
    return true;
}

std::optional<std::vector<HighlightNode>> CodeHighlighter::highlight(const QString& language,
                                                                     const QString& code) {
    if (language.isEmpty() || code.toUtf8().size() > kHighlightMaximumBytes)
        return std::nullopt;
    const Key key{language.toLower(), code};
    if (const auto found = cache_.find(key); found != cache_.end()) {
        order_.splice(order_.begin(), order_, found->second);
        return found->second->second;
    }
    auto result = run(key.first, code);
    order_.emplace_front(key, result);
    cache_[key] = order_.begin();
    if (order_.size() > kHighlightCacheEntries) {
        cache_.erase(order_.back().first);
        order_.pop_back();
    }
    return result;
}

std::optional<std::vector<HighlightNode>> CodeHighlighter::run(const QString& language, const QString& code) {
    if (!load())
        return std::nullopt;
    QJSValue hljs = engine_->globalObject().property(QStringLiteral("hljs"));
    // getLanguage looks names up lower-cased and then by alias.
    if (!hljs.property(QStringLiteral("getLanguage")).callWithInstance(hljs, {language}).toBool())
        return std::nullopt;
    QJSValue result;
    {
        Watchdog watchdog(*engine_, timeLimit_);
        result = hljs.property(QStringLiteral("highlight")).callWithInstance(hljs, {language, code, true});
    }
    const bool cut = engine_->isInterrupted();
    engine_->setInterrupted(false);
    if (cut || result.isError() || !result.isObject())
        return std::nullopt;
    return parseHighlightMarkup(result.property(QStringLiteral("value")).toString());
}

std::optional<std::vector<HighlightNode>> parseHighlightMarkup(const QString& markup) {
    static const QLatin1StringView open("<span class=\"");
    static const QLatin1StringView close("</span>");
    std::vector<std::vector<HighlightNode>> stack(1);
    std::vector<QString> classes;
    qsizetype i = 0;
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
            if (name.startsWith(QLatin1StringView("hljs-")))
                name.remove(0, 5);
            classes.push_back(name);
            stack.emplace_back();
            i = nameEnd + 2;
        } else if (QStringView(markup).mid(tag).startsWith(close)) {
            if (classes.empty())
                return std::nullopt;
            HighlightNode node{classes.back(), QString(), std::move(stack.back())};
            stack.pop_back();
            classes.pop_back();
            stack.back().push_back(std::move(node));
            i = tag + close.size();
        } else {
            return std::nullopt;  // the library escapes every other "<"
        }
    }
    if (!classes.empty())
        return std::nullopt;
    return std::move(stack.front());
}

HighlightedCode colourCode(const std::vector<HighlightNode>& nodes, bool dark, const QFont& font) {
    QTextCharFormat root;
    root.setFont(font);
    root.setForeground(codeRootText(dark));
    HighlightedCode out;
    colour(nodes, dark ? darkMap() : lightMap(), root, out);
    return out;
}

QColor codeRootText(bool dark) {
    return QColor::fromRgba(dark ? 0xFFABB2BF : 0xFF333333);
}
QColor codeRootBackground(bool dark) {
    return QColor::fromRgba(dark ? 0xFF282C34 : 0xFFF8F8F8);
}

}  // namespace tandrell::chat::screens
