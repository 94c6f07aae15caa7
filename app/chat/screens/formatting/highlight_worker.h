#pragma once

#include "chat/screens/formatting/highlight_markup.h"

#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QThread>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QObject;

namespace tandrell::chat::screens {

// A thread of its own with its own script engine that has the colouring library loaded. The owner hands it
// one run at a time and never waits for it. The library's regular expressions do not stop for the engine's
// interrupt, so a run past its time limit cannot be cut: the owner gives the worker up, and the worker
// finishes the run alone, drops its result, releases its engine and ends. When the process quits first,
// a worker still running is left as it is (it never holds the quit up); one that finishes then parks and
// keeps its engine, so that no engine is torn down while the program's own statics are.
//
// Threads: construction, `run`, `giveUp` and the destructor on the owner's thread; the callbacks are called
// there too, queued through `receiver`: `loaded` and `finished` never after `giveUp`, `ended` once the thread
// is done with its engine, none after the destructor.
class HighlightWorker {
public:
    using Nodes = std::optional<std::vector<HighlightNode>>;
    struct Callbacks {
        std::function<void(bool ok)> loaded;  // the library is ready, or could not be loaded
        std::function<void(std::size_t job, Nodes nodes)> finished;
        std::function<void()> ended;
    };

    // Starts the thread, which loads the library from `scriptPath` (and warms it up) before it takes runs.
    HighlightWorker(QString scriptPath, QObject& receiver, Callbacks callbacks);
    // Tells nothing of callbacks any more and returns at once; nothing is waited for.
    ~HighlightWorker();
    HighlightWorker(const HighlightWorker&) = delete;
    HighlightWorker& operator=(const HighlightWorker&) = delete;

    // Colours `code` in `language` (the library's name or alias); only once `loaded` said ok, one at a time.
    void run(std::size_t job, QString language, QString code);
    // Gives the worker up: interrupts its engine, drops what it finishes from now on, lowers its thread to
    // the idle priority (it runs on only where nothing else wants the processor), and returns at once; only
    // `ended` is told later.
    void giveUp();

    // Each worker has a number, counting from 1 in the order they were made; whether the thread of the worker
    // with `number` has not ended yet (given-up ones included), and the number of the latest one.
    static bool alive(std::uint64_t number);
    static std::uint64_t latest();

    struct Link;

private:
    std::shared_ptr<Link> link_;
    std::uint64_t number_ = 0;
    QPointer<QThread> thread_;  // gone once it ended (it deletes itself)
};

}  // namespace tandrell::chat::screens
