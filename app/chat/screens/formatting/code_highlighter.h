#pragma once

#include "chat/screens/formatting/highlight_markup.h"

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QTimer>
#include <QtGui/QColor>
#include <QtGui/QFont>
#include <QtGui/QTextLayout>

#include <chrono>
#include <cstddef>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace tandrell::chat::screens {

class HighlightWorker;

// Code larger than this is shown uncoloured.
inline constexpr qsizetype kHighlightMaximumBytes = 20 * 1024;
// A run that has not ended this long after it was handed over is abandoned: the block stays plain.
inline constexpr std::chrono::milliseconds kHighlightTimeLimit{100};
// Abandoned runs that may still go on at once, each on its own thread; while there are this many, new
// blocks wait (shown plain) for one of them to end.
inline constexpr int kHighlightAbandonedLimit = 2;
inline constexpr std::size_t kHighlightCacheEntries = 256;
// An engine that has had no run this long is let go with what it holds (a few MiB); the next block loads a
// fresh one.
inline constexpr std::chrono::milliseconds kHighlightIdleLimit{30'000};

// The code-colouring library, run off the UI thread by one worker at a time (highlight_worker.h). A block is
// shown plain at once and coloured when its outcome comes (`finished`); outcomes are kept per language and
// code. A run past the time limit is abandoned, never waited for: that block stays plain and a fresh worker
// takes the next one. An engine idle past its limit goes too; outcomes already known stay. Used from the UI
// thread; nothing it keeps belongs to a bubble, so a bubble may go
// before its colours come.
class CodeHighlighter : public QObject {
    Q_OBJECT
public:
    using Nodes = std::optional<std::vector<HighlightNode>>;

    static QString defaultScriptPath();
    // The shared one; it gives its workers up when the application object goes.
    static CodeHighlighter& instance();

    explicit CodeHighlighter(QString scriptPath = defaultScriptPath(),
                             std::chrono::milliseconds timeLimit = kHighlightTimeLimit);
    ~CodeHighlighter() override;

    // The outcome of `code` in `language` (looked up lower-cased, then by alias) when it is known: the tree,
    // or none for plain text (the language unknown or empty, the code too large, the run abandoned, the
    // library missing). When it is not known yet, a run is queued (once) and nothing is answered.
    std::optional<Nodes> highlight(const QString& language, const QString& code);

    void setTimeLimit(std::chrono::milliseconds limit) { timeLimit_ = limit; }
    void setIdleLimit(std::chrono::milliseconds limit) { idleLimit_ = limit; }
    // Runs queued or going on, and abandoned runs still going.
    bool busy() const { return !queue_.empty() || running_.has_value(); }
    int abandonedRunning() const { return int(abandoned_.size()); }
    // Ends every worker and forgets everything queued (the shared one, when the application goes).
    void giveUp();

Q_SIGNALS:
    // The outcome of a block became known.
    void finished(const QString& language, const QString& code);

private:
    using Key = std::pair<QString, QString>;
    void pump();
    void startWorker();
    void onLoaded(std::size_t worker, bool ok);
    void onFinished(std::size_t worker, std::size_t job, Nodes nodes);
    void onOverrun();
    void onIdle();
    void onEnded(std::size_t worker);
    void settle(const Key& key, Nodes nodes);

    QString scriptPath_;
    std::chrono::milliseconds timeLimit_;
    std::chrono::milliseconds idleLimit_ = kHighlightIdleLimit;
    bool failed_ = false;
    std::unique_ptr<HighlightWorker> worker_;
    std::size_t workerId_ = 0;  // the current worker's number; answers of earlier ones are dropped
    bool ready_ = false;
    std::list<Key> queue_;
    std::set<Key> queued_;
    struct Running {
        std::size_t job;
        Key key;
    };
    std::optional<Running> running_;
    std::size_t nextJob_ = 0;
    QTimer deadline_;
    QTimer idle_;
    // Workers given up (past their time limit, or idle), by number, until they end.
    std::map<std::size_t, std::unique_ptr<HighlightWorker>> abandoned_;
    std::list<std::pair<Key, Nodes>> order_;
    std::map<Key, decltype(order_)::iterator> cache_;
};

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
