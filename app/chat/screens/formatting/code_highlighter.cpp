/*
 * Turns blocks of code into coloured text without holding up the caller. highlight() answers from
 * a cache or queues the block, and pump() hands the queue to a worker one job at a time. Each
 * outcome, a tree of nodes or nullopt for plain text, passes through settle(), which caches it and
 * emits finished, so the caller can ask again. A run that exceeds its time limit costs the worker
 * its place, and a new one takes over. colourCode() then flattens a tree into text and format
 * ranges for the dark or light theme.
 */
#include "chat/screens/formatting/code_highlighter.h"

#include "chat/screens/formatting/highlight_worker.h"

#include <QtCore/QCoreApplication>

#include <map>

namespace tandrell::chat::screens {
namespace {

// The defaults mean "leave what the enclosing node set". Colours carry their alpha, so opaque
// black, 0xFF000000, still differs from 0. Italic and underline can only be switched on, not off,
// for nested nodes.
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
        // Weight 400 is not the same as -1 here: it brings the text back to normal inside a bold
        // parent, such as a keyword at 700.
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

// Walks the tree depth first, each child starting from its parent's format; a class without an
// entry in the map just inherits. Only leaves add text, so the text of a node that has children is
// not read.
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
            // The range starts at the length before the text is appended, so this has to come
            // first. Leaves "int" and " x" give the ranges (0, 3) and (3, 2).
            out.formats.append({int(out.text.size()), int(node.text.size()), format});
            out.text += node.text;
        } else {
            colour(node.children, map, format, out);
        }
    }
}

}  // namespace

QString CodeHighlighter::defaultScriptPath() {
    return QStringLiteral(TANDRELL_HIGHLIGHT_JS);
}

CodeHighlighter& CodeHighlighter::instance() {
    static CodeHighlighter* shared = [] {
        auto* highlighter = new CodeHighlighter;
        // Its timer and workers belong to the application's lifetime; the object itself stays for late
        // callers, empty.
        qAddPostRoutine([] { instance().giveUp(); });
        return highlighter;
    }();
    return *shared;
}

CodeHighlighter::CodeHighlighter(QString scriptPath, std::chrono::milliseconds timeLimit)
    : scriptPath_(std::move(scriptPath)), timeLimit_(timeLimit) {
    deadline_.setSingleShot(true);
    connect(&deadline_, &QTimer::timeout, this, &CodeHighlighter::onOverrun);
    idle_.setSingleShot(true);
    connect(&idle_, &QTimer::timeout, this, &CodeHighlighter::onIdle);
}

CodeHighlighter::~CodeHighlighter() = default;

// A set result is final, even when the nodes inside are nullopt, which means plain text. An unset
// result means the block is waiting and finished will follow.
std::optional<CodeHighlighter::Nodes> CodeHighlighter::highlight(const QString& language,
                                                                 const QString& code) {
    // The limit counts UTF-8 bytes, not characters: "é" counts as 2. A block of exactly the
    // maximum is still accepted.
    if (language.isEmpty() || failed_ || code.toUtf8().size() > kHighlightMaximumBytes)
        return Nodes{};
    // "CPP" and "cpp" share one entry. finished also reports the lower-case name, so a listener
    // has to compare with that.
    const Key key{language.toLower(), code};
    if (const auto found = cache_.find(key); found != cache_.end()) {
        // Moves the entry to the front as the most recently used. Splicing keeps list iterators
        // valid, so the one stored in cache_ still holds.
        order_.splice(order_.begin(), order_, found->second);
        return found->second->second;
    }
    // A key stays in queued_ from here until settle(), also while it runs, so asking repeatedly
    // for the same block makes one job.
    if (queued_.insert(key).second) {
        queue_.push_back(key);
        pump();
    }
    return std::nullopt;
}

// Starts whatever can start now and is harmless to call at any time. When it has to wait, for a
// load, a run or an abandoned worker to end, the handler of that event calls it again.
void CodeHighlighter::pump() {
    if (failed_ || running_)
        return;
    if (queue_.empty()) {
        if (worker_ && ready_)
            idle_.start(idleLimit_);
        return;
    }
    idle_.stop();
    if (!worker_) {
        // At the limit no worker is started and the queue stays as it is; onEnded() pumps again
        // once an abandoned worker is gone.
        if (abandonedRunning() < kHighlightAbandonedLimit)
            startWorker();
        return;
    }
    if (!ready_)
        return;
    Key key = queue_.front();
    queue_.pop_front();
    const std::size_t job = ++nextJob_;
    running_ = Running{job, key};
    worker_->run(job, key.first, key.second);
    // The clock starts with the run, after ready_, so time spent loading the library does not
    // count against the block.
    deadline_.start(timeLimit_);
}

void CodeHighlighter::startWorker() {
    // The callbacks carry this number so that a late call from an earlier worker can be told from
    // one of the current worker.
    const std::size_t id = ++workerId_;
    ready_ = false;
    HighlightWorker::Callbacks callbacks;
    callbacks.loaded = [this, id](bool ok) {
        onLoaded(id, ok);
    };
    callbacks.finished = [this, id](std::size_t job, Nodes nodes) {
        onFinished(id, job, std::move(nodes));
    };
    callbacks.ended = [this, id] {
        onEnded(id);
    };
    worker_ = std::make_unique<HighlightWorker>(scriptPath_, *this, std::move(callbacks));
}

void CodeHighlighter::onLoaded(std::size_t worker, bool ok) {
    // The number alone is not enough: after a worker is abandoned, workerId_ keeps its value until
    // the next start, while worker_ is already null.
    if (worker != workerId_ || !worker_)
        return;
    if (!ok) {
        // No library: every block is plain text, now and later.
        failed_ = true;
        worker_.reset();
        // The queue is emptied before settling because a slot on finished may call highlight()
        // again. failed_ is already set by then, so such a call gets plain text at once.
        const auto waiting = std::exchange(queue_, {});
        queued_.clear();
        for (const Key& key : waiting) settle(key, std::nullopt);
        return;
    }
    ready_ = true;
    pump();
}

void CodeHighlighter::onFinished(std::size_t worker, std::size_t job, Nodes nodes) {
    if (worker != workerId_ || !running_ || running_->job != job)
        return;
    deadline_.stop();
    // Copied because the reset on the next line destroys the original. Clearing running_ before
    // settle() lets a highlight() call from a slot start the next job.
    const Key key = running_->key;
    running_.reset();
    settle(key, std::move(nodes));
    pump();
}

// The run goes on alone on its thread; the block stays plain and the next one gets a fresh worker.
void CodeHighlighter::onOverrun() {
    if (!running_ || !worker_)
        return;
    const Key key = running_->key;
    running_.reset();
    worker_->giveUp();
    // Kept under its number until its ended callback arrives. If worker 3 overruns, abandoned_
    // holds 3, pump() may start worker 4, and onEnded(3) erases the old one.
    abandoned_.emplace(workerId_, std::move(worker_));
    ready_ = false;
    // The plain outcome is cached too, so the same block is not run again while its entry lasts.
    settle(key, std::nullopt);
    pump();
}

// The engine has had nothing to do for its idle limit: it goes, and its thread ends. The library stays
// loaded, so the next block's fresh engine starts without loading it again.
void CodeHighlighter::onIdle() {
    if (!worker_ || !ready_ || running_ || !queue_.empty())
        return;
    worker_->giveUp();
    abandoned_.emplace(workerId_, std::move(worker_));
    ready_ = false;
}

void CodeHighlighter::onEnded(std::size_t worker) {
    // Abandoned workers are checked first, since one may still have the number in workerId_. Its
    // end may free a place under the limit, hence the pump.
    if (abandoned_.erase(worker) > 0) {
        pump();
        return;
    }
    // The current worker ended on its own (its library did not load): nothing more to do for it.
    if (worker == workerId_ && worker_ && !ready_)
        worker_.reset();
}

// Adds the newest entry at the front and drops the one at the back, the least recently used, once
// the limit is passed. highlight() queues only keys missing from the cache, so order_ holds no key
// twice. The signal comes last, so a slot that asks again finds the entry.
void CodeHighlighter::settle(const Key& key, Nodes nodes) {
    queued_.erase(key);
    order_.emplace_front(key, std::move(nodes));
    cache_[key] = order_.begin();
    if (order_.size() > kHighlightCacheEntries) {
        // Erased from the map first, because the key is read from the list entry that pop_back()
        // destroys.
        cache_.erase(order_.back().first);
        order_.pop_back();
    }
    Q_EMIT finished(key.first, key.second);
}

// Drops waiting and running blocks without emitting finished for them. Cached results stay and can
// still be returned.
void CodeHighlighter::giveUp() {
    deadline_.stop();
    idle_.stop();
    running_.reset();
    queue_.clear();
    queued_.clear();
    worker_.reset();
    abandoned_.clear();
    ready_ = false;
}

// The root format supplies the font and the base colour, which show wherever a style keeps the
// colour, as "strong" does. Empty nodes give empty text.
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
