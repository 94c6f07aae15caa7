#include "chat/screens/formatting/highlight_worker.h"

#include "chat/screens/formatting/highlight_script.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QThread>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <set>

namespace tandrell::chat::screens {
namespace {

// The script engine measures its stack from the thread's own; the library recurses on nested modes.
constexpr uint kStackBytes = 8u * 1024u * 1024u;

// The numbers of the workers whose thread has not ended. Never destroyed: threads still running when the
// process ends leave it after the program's statics are gone.
struct Alive {
    std::mutex mutex;
    std::set<std::uint64_t> numbers;
    std::uint64_t last = 0;

    static Alive& instance() {
        static auto* shared = new Alive;
        return *shared;
    }
};

// Engines are never torn down while the process quits: the quit waits only for a teardown already begun
// (a few milliseconds), never for a run. Never destroyed itself, since parked threads wait on it after the
// program's statics are gone.
struct Quitting {
    std::mutex mutex;
    std::condition_variable changed;
    bool quitting = false;
    int tearingDown = 0;

    static Quitting& instance() {
        static auto* shared = new Quitting;
        return *shared;
    }
    static void begin() {
        Quitting& q = instance();
        std::unique_lock lock(q.mutex);
        q.quitting = true;
        q.changed.wait(lock, [&q] { return q.tearingDown == 0; });
    }
};

void watchForQuit() {
    static std::once_flag once;
    std::call_once(once, [] {
        // The application object goes first on the normal way out; a process that ends without it still
        // runs the exit handlers, this one before the statics that existed when it was registered.
        qAddPostRoutine(&Quitting::begin);
        std::atexit(&Quitting::begin);
    });
}

// Releases the engine, unless the process is quitting: then the thread stays parked with it.
void release(std::unique_ptr<HighlightScript> engine) {
    Quitting& q = Quitting::instance();
    {
        std::unique_lock lock(q.mutex);
        if (q.quitting) {
            (void)engine.release();
            q.changed.wait(lock, [] { return false; });
        }
        ++q.tearingDown;
    }
    engine.reset();
    {
        std::lock_guard lock(q.mutex);
        --q.tearingDown;
        q.changed.notify_all();
    }
#if defined(__GLIBC__)
    // The engine lived in this thread's own heap arena, which other threads do not take from: what it
    // held goes back to the system instead of staying resident there.
    malloc_trim(0);
#endif
}

HighlightWorker::Nodes colour(HighlightScript& engine, const QString& language, const QString& code) {
    const std::optional<QString> markup = engine.colour(language, code);
    if (!markup)
        return std::nullopt;
    return parseHighlightMarkup(*markup);
}

}  // namespace

// What the owner and the worker's thread share; either may go first.
struct HighlightWorker::Link {
    std::mutex mutex;
    std::condition_variable wake;
    QObject* receiver = nullptr;  // null once the owner's worker object went
    bool givenUp = false;
    Callbacks callbacks;
    struct Job {
        std::size_t id;
        QString language;
        QString code;
    };
    std::optional<Job> job;
    HighlightScript* engine = nullptr;  // while it exists, for the interrupt

    // Calls back on the receiver's thread; a call posted before the receiver goes is dropped with it.
    template <class F>
    void post(F call) {
        if (receiver)
            QMetaObject::invokeMethod(receiver, std::move(call), Qt::QueuedConnection);
    }

    void work(const QString& scriptPath) {
        std::unique_ptr<HighlightScript> owned = loadHighlightScript();
        {
            std::lock_guard lock(mutex);
            engine = owned.get();
        }
        const bool ok = owned != nullptr && owned->load(scriptPath);
        {
            std::lock_guard lock(mutex);
            if (!givenUp)
                post([loaded = callbacks.loaded, ok] { loaded(ok); });
        }
        while (ok) {
            Job next;
            {
                std::unique_lock lock(mutex);
                wake.wait(lock, [this] { return job || givenUp; });
                if (givenUp)
                    break;
                next = std::move(*job);
                job.reset();
            }
            Nodes nodes = colour(*owned, next.language, next.code);
            std::lock_guard lock(mutex);
            if (givenUp)
                break;
            post([finished = callbacks.finished, id = next.id, nodes = std::move(nodes)]() mutable {
                finished(id, std::move(nodes));
            });
        }
        {
            std::lock_guard lock(mutex);
            engine = nullptr;
        }
        release(std::move(owned));
        std::lock_guard lock(mutex);
        post([ended = callbacks.ended] { ended(); });
    }
};

HighlightWorker::HighlightWorker(QString scriptPath, QObject& receiver, Callbacks callbacks)
    : link_(std::make_shared<Link>()) {
    watchForQuit();
    link_->receiver = &receiver;
    link_->callbacks = std::move(callbacks);
    {
        Alive& alive = Alive::instance();
        std::lock_guard lock(alive.mutex);
        number_ = ++alive.last;
        alive.numbers.insert(number_);
    }
    auto* thread = QThread::create([link = link_, path = std::move(scriptPath), number = number_] {
        link->work(path);
        Alive& alive = Alive::instance();
        std::lock_guard lock(alive.mutex);
        alive.numbers.erase(number);
    });
    thread->setObjectName(QStringLiteral("code highlighter"));
    thread->setStackSize(kStackBytes);
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
    thread_ = thread;
}

HighlightWorker::~HighlightWorker() {
    giveUp();
    std::lock_guard lock(link_->mutex);
    link_->receiver = nullptr;
}

void HighlightWorker::giveUp() {
    // What the abandoned run still takes is taken only from time no one else wants.
    if (thread_ && thread_->isRunning())
        thread_->setPriority(QThread::IdlePriority);
    std::lock_guard lock(link_->mutex);
    link_->givenUp = true;
    link_->job.reset();
    if (link_->engine)
        link_->engine->interrupt();
    link_->wake.notify_all();
}

void HighlightWorker::run(std::size_t job, QString language, QString code) {
    std::lock_guard lock(link_->mutex);
    link_->job = Link::Job{job, std::move(language), std::move(code)};
    link_->wake.notify_all();
}

bool HighlightWorker::alive(std::uint64_t number) {
    Alive& alive = Alive::instance();
    std::lock_guard lock(alive.mutex);
    return alive.numbers.contains(number);
}

std::uint64_t HighlightWorker::latest() {
    Alive& alive = Alive::instance();
    std::lock_guard lock(alive.mutex);
    return alive.last;
}

}  // namespace tandrell::chat::screens
