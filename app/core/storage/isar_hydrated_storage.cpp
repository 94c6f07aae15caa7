/*
 * Keeps a decoded copy of the persisted entries in memory and mirrors changes to a SQLite file
 * through a database thread. Opening checks the directory, starts the thread, has it read the
 * records and fills the cache from them; a damaged file is deleted and opened once more. Reads
 * touch only the cache, while writes and removals change the cache first and then queue a job that
 * the caller can await. Jobs share ownership of the connection, which must be used and closed on
 * that thread.
 */
#include "core/storage/isar_hydrated_storage.h"

#include "core/logging/logger_repository.h"
#include "core/storage/database_thread.h"
#include "platform/async/shared_operation.h"
#include "platform/json/bounded_json.h"
#include "platform/system/application_support_directory.h"
#include "platform/system/private_file.h"

#include <QtCore/QDir>

#include <qcoro/qcorofuture.h>

#include <exception>
#include <utility>

namespace tandrell::core {

// Filled on the database thread; only the records travel back through the future, so that nothing
// but the store keeps the connection open.
struct HydratedConnection {
    std::unique_ptr<HydratedEntryDatabase> database;
};

namespace {

using platform::state::Json;
using Store = std::shared_ptr<IsarHydratedStorage>;
using platform::system::ApplicationSupportDirectory;

constexpr std::string_view kTag = "IsarHydratedStorage";

// State behind build(): `built` is set after a successful opening, and `pending` lets callers that
// arrive during one share its result.
struct Process {
    Store built;
    platform::async::SharedOperation<Store> pending;
};

// Never destroyed: the built store lives until the process ends, and every commit is already on disk.
Process& process() {
    static auto* state = new Process;
    return *state;
}

// Links are resolved for the comparison, so a link inside the root that leads elsewhere is
// refused. The returned path is only tidied as text: root/a/../b becomes root/b.
QString checkedDirectory(const QString& directory) {
    const QString root = ApplicationSupportDirectory::path();
    if (!ApplicationSupportDirectory::containsResolved(root, directory)) {
        throw StorageLocationException("The persisted-state directory \"" + directory.toStdString() +
                                       "\" is not inside the application-support directory \"" +
                                       root.toStdString() + "\"");
    }
    return QDir::cleanPath(directory);
}

QFuture<std::vector<HydratedEntry>> openOn(DatabaseThread& thread,
                                           const std::shared_ptr<HydratedConnection>& connection,
                                           const QString& directory,
                                           const IsarHydratedStorage::Options& options) {
    return thread.run([connection, directory, options] {
        // A retry may find a connection left by an attempt whose reading failed. Without the
        // reset, the assignment would open the new one before destroying the old.
        connection->database.reset();
        connection->database = HydratedEntryDatabase::open(directory, options);
        return connection->database->readAll();
    });
}

void recreate(const QString& directory) {
    // Failures here are ignored: the second opening reports what is really wrong.
    QDir(directory).removeRecursively();
    platform::system::makePrivateFolder(directory);
}

}  // namespace

QCoro::Task<Store> IsarHydratedStorage::build(bool readOnly, QString directory) {
    Process& state = process();
    if (state.built) {
        co_return state.built;
    }
    auto start = [readOnly, directory] {
        Options options;
        options.readOnly = readOnly;
        return open(directory, options);
    };
    // A failed run throws out of the await below before `built` is set, so the next call starts
    // afresh. Callers that shared a run store the same pointer.
    QCoro::Task<Store> running = state.pending.run(start);
    Store store = co_await running;
    state.built = store;
    co_return store;
}

QCoro::Task<Store> IsarHydratedStorage::open(QString requested, Options options) {
    // The check comes before the folder is made, so a refused path leaves nothing behind on disk.
    const QString directory = checkedDirectory(requested);
    platform::system::makePrivateFolder(directory);
    auto thread = std::make_unique<DatabaseThread>();

    auto connection = std::make_shared<HydratedConnection>();
    std::vector<HydratedEntry> entries;
    std::exception_ptr failure;
    try {
        QFuture<std::vector<HydratedEntry>> first = openOn(*thread, connection, directory, options);
        entries = co_await first;
    } catch (const DatabaseException& error) {
        if (options.readOnly || !error.damaged()) {
            throw;
        }
        LoggerRepository::instance().warning("[" + std::string(kTag) + "] The database is damaged (" +
                                             error.what() + "); it is deleted and created empty");
        // C++ allows no co_await inside a catch block, so the handler only records that a retry is
        // due. The second attempt runs outside the try: if it fails too, its error reaches the
        // caller and nothing is deleted again.
        failure = std::current_exception();
    }
    if (failure) {
        recreate(directory);
        QFuture<std::vector<HydratedEntry>> second = openOn(*thread, connection, directory, options);
        entries = co_await second;
    }

    Store store(new IsarHydratedStorage(options.readOnly, std::move(thread), std::move(connection)));
    store->loadCache(entries);
    co_return store;
}

void IsarHydratedStorage::forgetBuiltStoreForTesting() {
    process().built.reset();
}

IsarHydratedStorage::IsarHydratedStorage(bool readOnly, std::unique_ptr<DatabaseThread> thread,
                                         std::shared_ptr<HydratedConnection> connection)
    : readOnly_(readOnly), thread_(std::move(thread)), connection_(std::move(connection)) {}

IsarHydratedStorage::~IsarHydratedStorage() {
    // The connection is closed on its own thread, after every write given so far.
    thread_->run([connection = std::move(connection_)] { connection->database.reset(); });
}

void IsarHydratedStorage::loadCache(const std::vector<HydratedEntry>& entries) {
    for (const HydratedEntry& entry : entries) {
        try {
            // The right side of an assignment is evaluated first, so a text that fails to parse
            // adds no member. An empty text, as read from a NULL value, is skipped this way too.
            cache_[entry.key] = platform::json::parse(entry.value);
        } catch (const platform::json::ParseError& error) {
            LoggerRepository::instance().warning("[" + std::string(kTag) +
                                                 "] Skipped the unreadable entry \"" + entry.key +
                                                 "\": " + error.what());
        }
    }
}

// Returns a copy. An absent key gives nullopt, while a stored JSON null gives a value that holds
// null.
std::optional<Json> IsarHydratedStorage::read(const QString& key) const {
    const auto found = cache_.find(key.toStdString());
    if (found == cache_.end()) {
        return std::nullopt;
    }
    return *found;
}

QCoro::Task<void> IsarHydratedStorage::write(const QString& key, Json value) {
    if (readOnly_) {
        co_return;
    }
    const std::string name = key.toStdString();
    // Runs before the first suspension, so a read right after the call already sees the new value
    // while the disk job still waits.
    cache_[name] = value;
    // Throws for a value that is no JSON (text that is not UTF-8); the record on disk keeps its old text.
    const std::string text = value.dump();
    QFuture<void> stored = put(name, text);
    co_await stored;
}

QCoro::Task<void> IsarHydratedStorage::remove(const QString& key) {
    if (readOnly_) {
        co_return;
    }
    const std::string name = key.toStdString();
    cache_.erase(name);
    QFuture<void> removed = erase(name);
    co_await removed;
}

// The jobs are made outside the coroutines: GCC 12 mis-copies lambda temporaries inside them.
QFuture<void> IsarHydratedStorage::put(const std::string& key, const std::string& text) {
    // The job owns copies of the key and text and a share of the connection, so it needs nothing
    // from the coroutine or the store object.
    return thread_->run([connection = connection_, key, text] { connection->database->put(key, text); });
}

QFuture<void> IsarHydratedStorage::erase(const std::string& key) {
    return thread_->run([connection = connection_, key] { connection->database->remove(key); });
}

}  // namespace tandrell::core
