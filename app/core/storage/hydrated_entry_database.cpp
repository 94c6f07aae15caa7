/*
 * Keeps string keys and values in one SQLite table: opening prepares the file and its schema,
 * after which callers read every row at once or change one key at a time. Each change runs in its
 * own transaction, so it is either stored whole or rolled back. SQLite failures surface as
 * DatabaseException with the result code, which tells a damaged file from other errors. The
 * connection is opened without SQLite's own mutex, so calls on one object must never overlap
 * between threads.
 */
#include "core/storage/hydrated_entry_database.h"

#include "platform/system/private_file.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <sqlite3.h>

#include <memory>

namespace tandrell::core {
namespace {

// sqlite3_finalize accepts null, so a Statement may take the raw pointer before the prepare result
// is checked.
struct StatementDeleter {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementDeleter>;

// SQL NULL comes back as an empty string, so callers cannot tell the two apart. The byte count is
// asked for after the text, when it matches the UTF-8 form, and it keeps any embedded zero bytes.
std::string columnText(sqlite3_stmt* statement, int column) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    if (text == nullptr) {
        return {};
    }
    return std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(statement, column)));
}

}  // namespace

DatabaseException::DatabaseException(int code, const std::string& message)
    : std::runtime_error(message), code_(code) {}

bool DatabaseException::damaged() const {
    // The low byte of an extended code is its primary code: 267 (SQLITE_CORRUPT_VTAB) & 0xff gives
    // 11, SQLITE_CORRUPT.
    const int primary = code_ & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

std::unique_ptr<HydratedEntryDatabase> HydratedEntryDatabase::open(const QString& directory,
                                                                   const Options& options) {
    const QByteArray path = QDir(directory).filePath(QString::fromLatin1(kFileName)).toUtf8();
    const int flags = (options.readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE) |
                      SQLITE_OPEN_NOMUTEX;
    if (!options.readOnly) {
        // SQLite gives its journal files the database file's mode: the user's alone, like the file itself.
        const QString file = QString::fromUtf8(path);
        // Creating the empty file first gives the permission call something to act on before
        // SQLite writes any data; SQLite takes an empty file as a new database. A failure here is
        // left for sqlite3_open_v2 to report.
        if (!QFileInfo::exists(file)) {
            QFile created(file);
            if (created.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
                created.close();
            }
        }
        for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
            platform::system::keepFileToOwner(file + QLatin1String(suffix));
        }
    }
    sqlite3* db = nullptr;
    const int code = sqlite3_open_v2(path.constData(), &db, flags, nullptr);
    if (code != SQLITE_OK) {
        // A failed open usually still yields a handle, which holds the message and must be closed,
        // so the text is copied before the close.
        const std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(code);
        sqlite3_close(db);
        throw DatabaseException(code, "Cannot open " + path.toStdString() + ": " + message);
    }
    // Owned before configure runs, so an exception there still closes the connection.
    std::unique_ptr<HydratedEntryDatabase> database(new HydratedEntryDatabase(db));
    database->configure(options);
    return database;
}

HydratedEntryDatabase::HydratedEntryDatabase(sqlite3* db) : db_(db) {
    sqlite3_extended_result_codes(db_, 1);
}

HydratedEntryDatabase::~HydratedEntryDatabase() {
    sqlite3_close_v2(db_);
}

void HydratedEntryDatabase::configure(const Options& options) {
    // Set first, so the statements below already wait for a lock instead of failing at once.
    sqlite3_busy_timeout(db_, static_cast<int>(options.busyTimeout.count()));
    if (!options.readOnly) {
        // One owner at a time: a second instance fails to open instead of racing this one's cache.
        execute("PRAGMA locking_mode=EXCLUSIVE");
        execute("PRAGMA journal_mode=WAL");
        // Every committed write survives a crash of the process and of the machine.
        execute("PRAGMA synchronous=FULL");
        createSchema();
    }
    // Reading the schema makes a damaged or foreign file show itself now rather than on a later write.
    execute("SELECT count(*) FROM \"HydratedEntry\"");
}

// The table and its index in one transaction: a new file is synced to disk once, not once for each.
void HydratedEntryDatabase::createSchema() {
    // Stands outside the try: if the lock is refused, there is no transaction to roll back.
    execute("BEGIN IMMEDIATE");
    try {
        execute(R"(CREATE TABLE IF NOT EXISTS "HydratedEntry" (
                     "id" INTEGER PRIMARY KEY AUTOINCREMENT,
                     "key" TEXT NOT NULL,
                     "value" TEXT))");
        execute(R"(CREATE UNIQUE INDEX IF NOT EXISTS "key" ON "HydratedEntry" ("key"))");
        execute("COMMIT");
    } catch (...) {
        // Called directly rather than through execute, so a failing rollback cannot replace the
        // original exception.
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

std::vector<HydratedEntry> HydratedEntryDatabase::readAll() {
    sqlite3_stmt* raw = nullptr;
    int code = sqlite3_prepare_v2(db_, R"(SELECT "id", "key", "value" FROM "HydratedEntry" ORDER BY "id")",
                                  -1, &raw, nullptr);
    Statement statement(raw);
    if (code != SQLITE_OK) {
        fail(code, "read the records");
    }
    std::vector<HydratedEntry> entries;
    while ((code = sqlite3_step(statement.get())) == SQLITE_ROW) {
        entries.push_back(HydratedEntry{sqlite3_column_int64(statement.get(), 0),
                                        columnText(statement.get(), 1), columnText(statement.get(), 2)});
    }
    // Any end other than SQLITE_DONE throws, so a partly read list is never returned.
    if (code != SQLITE_DONE) {
        fail(code, "read the records");
    }
    return entries;
}

void HydratedEntryDatabase::put(const std::string& key, const std::string& value) {
    // The unique index on "key" turns a repeated insert into a replacement, and the new row gets a
    // new id. With a=1 and b=2, putting a again stores it as 3, so readAll then returns b before
    // a.
    runInTransaction(R"(INSERT OR REPLACE INTO "HydratedEntry" ("key", "value") VALUES (?1, ?2))", key,
                     &value);
}

// Removing an absent key changes no rows and still succeeds.
void HydratedEntryDatabase::remove(const std::string& key) {
    runInTransaction(R"(DELETE FROM "HydratedEntry" WHERE "key" = ?1)", key, nullptr);
}

void HydratedEntryDatabase::execute(const char* sql) {
    sqlite3_stmt* raw = nullptr;
    int code = sqlite3_prepare_v2(db_, sql, -1, &raw, nullptr);
    Statement statement(raw);
    if (code != SQLITE_OK) {
        fail(code, sql);
    }
    while ((code = sqlite3_step(statement.get())) == SQLITE_ROW) {
    }
    if (code != SQLITE_DONE) {
        fail(code, sql);
    }
}

void HydratedEntryDatabase::runInTransaction(const char* sql, const std::string& first,
                                             const std::string* second) {
    execute("BEGIN IMMEDIATE");
    try {
        sqlite3_stmt* raw = nullptr;
        int code = sqlite3_prepare_v2(db_, sql, -1, &raw, nullptr);
        Statement statement(raw);
        if (code != SQLITE_OK) {
            fail(code, "prepare the change");
        }
        // Bound, never spliced: keys and values are data.
        sqlite3_bind_text(statement.get(), 1, first.data(), static_cast<int>(first.size()), SQLITE_TRANSIENT);
        if (second != nullptr) {
            sqlite3_bind_text(statement.get(), 2, second->data(), static_cast<int>(second->size()),
                              SQLITE_TRANSIENT);
        }
        code = sqlite3_step(statement.get());
        if (code != SQLITE_DONE) {
            fail(code, "store the change");
        }
        statement.reset();
        execute("COMMIT");
    } catch (...) {
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

void HydratedEntryDatabase::fail(int code, const char* what) {
    // sqlite3_errmsg describes the latest call on the connection, so fail must come before any
    // other use of db_, including the rollback.
    throw DatabaseException(code, std::string("Database error (") + what + "): " + sqlite3_errmsg(db_));
}

}  // namespace tandrell::core
