#pragma once

#include <QtCore/QString>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

struct sqlite3;

namespace tandrell::core {

// An error reported by the database, with SQLite's result code.
class DatabaseException : public std::runtime_error {
public:
    DatabaseException(int code, const std::string& message);
    int code() const { return code_; }
    // The file is damaged or is no database at all; other errors (busy, locked, permissions) are not.
    bool damaged() const;

private:
    int code_;
};

// One stored record.
struct HydratedEntry {
    std::int64_t id = 0;
    std::string key;
    std::string value;
};

// The on-disk records of the persisted-state store: one SQLite file in WAL mode with the one table
// "HydratedEntry" (auto-increment id, unique text key, JSON text value). Not thread-safe: use it from
// one thread at a time. The connection holds the database exclusively while it is open, so a second
// process cannot open it at the same time.
class HydratedEntryDatabase {
public:
    static constexpr const char* kFileName = "hydrated_entries.sqlite";
    static constexpr const char* kTableName = "HydratedEntry";
    static constexpr const char* kKeyIndexName = "key";
    // How long opening waits for another holder of the database before it reports it busy.
    static constexpr std::chrono::milliseconds kBusyTimeout{3000};

    struct Options {
        bool readOnly = false;
        std::chrono::milliseconds busyTimeout = kBusyTimeout;
    };

    // Opens (creating when writable) the database in `directory` and reads every record.
    static std::unique_ptr<HydratedEntryDatabase> open(const QString& directory, const Options& options);
    ~HydratedEntryDatabase();
    HydratedEntryDatabase(const HydratedEntryDatabase&) = delete;
    HydratedEntryDatabase& operator=(const HydratedEntryDatabase&) = delete;

    // Every record in id order; a missing text reads as empty.
    std::vector<HydratedEntry> readAll();
    // Stores the record under a new id in one transaction, replacing the record with the same key.
    void put(const std::string& key, const std::string& value);
    // Deletes the record with `key`, if there is one, in one transaction.
    void remove(const std::string& key);

private:
    explicit HydratedEntryDatabase(sqlite3* db);
    void configure(const Options& options);
    void createSchema();
    void execute(const char* sql);
    void runInTransaction(const char* sql, const std::string& first, const std::string* second);
    [[noreturn]] void fail(int code, const char* what);

    sqlite3* db_;
};

}  // namespace tandrell::core
