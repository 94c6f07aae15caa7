#include "chat/screens/formatting/highlight_worker.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QLoggingCategory>
#include <QtCore/QThread>
#include <QtQml/QJSEngine>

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
void release(std::unique_ptr<QJSEngine> engine) {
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
    std::lock_guard lock(q.mutex);
    --q.tearingDown;
    q.changed.notify_all();
}

// Hides the script compiler's log lines while any engine loads the library, passing every other category
// on. The library's own style is not ours to fix.
class QuietScriptCompiler {
public:
    QuietScriptCompiler() {
        std::lock_guard lock(mutex());
        if (depth()++ == 0)
            previous() = QLoggingCategory::installFilter(&QuietScriptCompiler::filter);
    }
    ~QuietScriptCompiler() {
        std::lock_guard lock(mutex());
        if (--depth() == 0)
            QLoggingCategory::installFilter(previous());
    }
    QuietScriptCompiler(const QuietScriptCompiler&) = delete;
    QuietScriptCompiler& operator=(const QuietScriptCompiler&) = delete;

private:
    static std::mutex& mutex() {
        static std::mutex m;
        return m;
    }
    static int& depth() {
        static int d = 0;
        return d;
    }
    static QLoggingCategory::CategoryFilter& previous() {
        static QLoggingCategory::CategoryFilter p = nullptr;
        return p;
    }
    static void filter(QLoggingCategory* category) {
        if (qstrcmp(category->categoryName(), "qt.qml.compiler") == 0) {
            category->setEnabled(QtWarningMsg, false);
            category->setEnabled(QtInfoMsg, false);
            category->setEnabled(QtDebugMsg, false);
        } else if (previous()) {
            previous()(category);
        }
    }
};

bool load(QJSEngine& engine, const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QString source = QString::fromUtf8(file.readAll());
    // The library looks for a browser's global object to register itself on; it announces the end of its
    // version's support on the console at every call, which stays quiet.
    engine.evaluate(QStringLiteral(
        "var self = this; var console = { log: function() {}, warn: function() {}, error: function() {} };"));
    QJSValue result;
    {
        const QuietScriptCompiler quiet;
        result = engine.evaluate(source, path);
    }
    QJSValue hljs = engine.globalObject().property(QStringLiteral("hljs"));
    if (result.isError() || !hljs.isObject())
        return false;
    // The engine compiles the library's functions at their first call; one small run here keeps that cost
    // out of the first block's time.
    hljs.property(QStringLiteral("highlight"))
        .callWithInstance(hljs,
                          {QStringLiteral("javascript"), QStringLiteral("var a = [1, 'b']; // c"), true});
    return !engine.isInterrupted();
}

HighlightWorker::Nodes colour(QJSEngine& engine, const QString& language, const QString& code) {
    QJSValue hljs = engine.globalObject().property(QStringLiteral("hljs"));
    // getLanguage looks names up lower-cased and then by alias.
    if (!hljs.property(QStringLiteral("getLanguage")).callWithInstance(hljs, {language}).toBool())
        return std::nullopt;
    const QJSValue result =
        hljs.property(QStringLiteral("highlight")).callWithInstance(hljs, {language, code, true});
    if (engine.isInterrupted() || result.isError() || !result.isObject())
        return std::nullopt;
    return parseHighlightMarkup(result.property(QStringLiteral("value")).toString());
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
    QJSEngine* engine = nullptr;  // while it exists, for the interrupt

    // Calls back on the receiver's thread; a call posted before the receiver goes is dropped with it.
    template <class F>
    void post(F call) {
        if (receiver)
            QMetaObject::invokeMethod(receiver, std::move(call), Qt::QueuedConnection);
    }

    void work(const QString& scriptPath) {
        auto owned = std::make_unique<QJSEngine>();
        {
            std::lock_guard lock(mutex);
            engine = owned.get();
        }
        const bool ok = load(*owned, scriptPath);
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
        link_->engine->setInterrupted(true);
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
