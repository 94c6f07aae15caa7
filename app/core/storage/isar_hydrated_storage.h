#pragma once

#include "core/storage/hydrated_entry_database.h"
#include "platform/state/hydrated_storage.h"

#include <QtCore/QFuture>
#include <QtCore/QString>

#include <memory>
#include <stdexcept>
#include <string>

namespace tandrell::core {

class DatabaseThread;
struct HydratedConnection;

// The store refuses a directory that is not inside the application-support directory.
class StorageLocationException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The storage behind every persisted state holder: a decoded copy of every entry in memory, so reads
// never wait, and every write and deletion applied in order, each in its own transaction, on disk.
class IsarHydratedStorage : public platform::state::HydratedStorage {
public:
    static constexpr const char* kDirectoryName = "hydrated_isar";
    using Options = HydratedEntryDatabase::Options;

    // The process-wide store: built once; while a build runs later callers wait for it; after a failed
    // build the next call tries again; after a successful one every call yields the same store.
    static QCoro::Task<std::shared_ptr<IsarHydratedStorage>> build(bool readOnly, QString directory);
    // Opens a store of its own over `directory` (inside the application-support directory). A damaged
    // database is deleted with its directory and made anew, except in read-only mode; any other failure
    // (busy, locked, no permission) leaves the files alone and goes to the caller.
    static QCoro::Task<std::shared_ptr<IsarHydratedStorage>> open(QString directory, Options options);
    // Lets tests build the process-wide store again.
    static void forgetBuiltStoreForTesting();

    ~IsarHydratedStorage() override;

    std::optional<platform::state::Json> read(const QString& key) const override;
    QCoro::Task<void> write(const QString& key, platform::state::Json value) override;
    QCoro::Task<void> remove(const QString& key) override;

    bool readOnly() const { return readOnly_; }

private:
    IsarHydratedStorage(bool readOnly, std::unique_ptr<DatabaseThread> thread,
                        std::shared_ptr<HydratedConnection> connection);
    void loadCache(const std::vector<HydratedEntry>& entries);
    QFuture<void> put(const std::string& key, const std::string& text);
    QFuture<void> erase(const std::string& key);

    bool readOnly_;
    std::unique_ptr<DatabaseThread> thread_;
    // Used on the database thread only.
    std::shared_ptr<HydratedConnection> connection_;
    // Ordered by loading and writing.
    platform::state::Json cache_ = platform::state::Json::object();
};

}  // namespace tandrell::core
