/*
 * Exercises the store against real SQLite files: round trips, write order, damage, refused paths,
 * shared building and restarts. Where the disk contents matter, a test lets its store go out of
 * scope and then opens the file again or queries it directly, since an open store keeps the
 * database to itself and its cache would prove nothing about the disk. Tests that use the
 * process-wide store or the registry clear them before they end, because the whole run shares one
 * process.
 */
#include "core/storage/isar_hydrated_storage.h"
#include "core/logging/logger_repository.h"
#include "core/storage/initialize_hydrated_storage.h"
#include "platform/state/hydrated_storage_registry.h"
#include "platform/state/persisted_state_holder.h"
#include "storage_test_support.h"
#include "testing/support/wait_for.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace tandrell::core {
namespace {

using platform::state::Json;
using testkit::databaseFile;
using testkit::querySingle;
using Store = std::shared_ptr<IsarHydratedStorage>;

// Blocks until the store is open and rethrows what the opening threw. Used as a temporary, as in
// openStore(directory)->write(...), the store lives until the end of the full statement, so the
// awaited write is done before it closes.
Store openStore(const QString& directory, bool readOnly = false) {
    IsarHydratedStorage::Options options;
    options.readOnly = readOnly;
    return ::tandrell::testkit::waitFor(IsarHydratedStorage::open(directory, options));
}

// Makes the parent folders first. The function returns void because ASSERT_TRUE needs that, and a
// failed assertion leaves only this helper, not the calling test.
void writeFile(const QString& path, const QByteArray& content) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

TEST(IsarHydratedStorageTest, ValuesSurviveReopeningAsTheSameJson) {
    const QString directory = testkit::freshStoreDirectory();
    // The quotes, semicolon and SQL words in one text and the quotes in one key would alter a
    // statement made by joining strings; they must come back as plain data. The null entry checks
    // that a stored null differs from a missing key.
    const std::vector<std::pair<QString, Json>> values = {
        {QStringLiteral("AuthCubit"), Json{{"isLoggedIn", true}, {"clientId", 42}, {"tags", {"a", "b"}}}},
        {QStringLiteral("list"), Json::array({1, 2.5, "three", nullptr, false})},
        {QStringLiteral("text"), Json("Grüße 🔐 \"quoted\" ' ; DROP TABLE x")},
        {QStringLiteral("number"), Json(-9007199254740991)},
        {QStringLiteral("null"), Json(nullptr)},
        {QStringLiteral("nested"), Json{{"z", 1}, {"a", {{"y", Json::object()}, {"b", Json::array()}}}}},
        {QStringLiteral("it's a \"key\""), Json(true)},
    };
    {
        // The block ends the first store's life before the next opening, which would otherwise
        // find the database held.
        Store store = openStore(directory);
        for (const auto& [key, value] : values) {
            ::tandrell::testkit::waitFor(store->write(key, value));
            EXPECT_EQ(store->read(key), value) << key.toStdString();
        }
    }
    Store reopened = openStore(directory);
    for (const auto& [key, value] : values) {
        SCOPED_TRACE(key.toStdString());
        // Must be an assertion that stops the test, since the next line dereferences the optional.
        ASSERT_TRUE(reopened->read(key).has_value());
        EXPECT_EQ(reopened->read(key)->dump(), value.dump()) << "member order must survive too";
    }
    EXPECT_FALSE(reopened->read(QStringLiteral("never written")).has_value());
    EXPECT_FALSE(reopened->read(QStringLiteral("authcubit")).has_value()) << "keys are case-sensitive";
}

TEST(IsarHydratedStorageTest, RewritingAKeyKeepsOneRecordWithTheLastValue) {
    const QString directory = testkit::freshStoreDirectory();
    {
        Store store = openStore(directory);
        ::tandrell::testkit::waitFor(store->write(QStringLiteral("CallCubit"), Json{{"n", 1}}));
        ::tandrell::testkit::waitFor(store->write(QStringLiteral("CallCubit"), Json{{"n", 2}}));
        // Not awaited one by one: they must still land in order.
        auto third = store->write(QStringLiteral("CallCubit"), Json{{"n", 3}});
        // Both tasks run up to their first suspension when created, so the jobs for 3 and 4 are
        // queued in that order before either is awaited. Swapped jobs would leave {"n":3} on disk.
        auto fourth = store->write(QStringLiteral("CallCubit"), Json{{"n", 4}});
        ::tandrell::testkit::waitFor(std::move(third));
        ::tandrell::testkit::waitFor(std::move(fourth));
    }
    // Four writes under one key must leave a single row, because each replaces the row before it.
    EXPECT_EQ(querySingle(directory, R"(SELECT count(*) FROM "HydratedEntry")"), "1");
    EXPECT_EQ(querySingle(directory, R"(SELECT "value" FROM "HydratedEntry" WHERE "key"='CallCubit')"),
              R"({"n":4})");
}

TEST(IsarHydratedStorageTest, DeletingRemovesTheRecordAndAMissingKeyIsNoError) {
    const QString directory = testkit::freshStoreDirectory();
    {
        Store store = openStore(directory);
        ::tandrell::testkit::waitFor(store->write(QStringLiteral("VoipCubit"), Json::object()));
        ::tandrell::testkit::waitFor(store->write(QStringLiteral("CallCubit"), Json{{"n", 1}}));
        // The call has already erased the cached entry when it returns; only the deletion on disk
        // is still awaited.
        auto removal = store->remove(QStringLiteral("VoipCubit"));
        EXPECT_FALSE(store->read(QStringLiteral("VoipCubit")).has_value()) << "the cache changes at once";
        ::tandrell::testkit::waitFor(std::move(removal));
        EXPECT_NO_THROW(::tandrell::testkit::waitFor(store->remove(QStringLiteral("never written"))));
    }
    // Reads from the file this time, which shows that the deletion was committed and that the
    // neighbouring record was left alone.
    Store reopened = openStore(directory);
    EXPECT_FALSE(reopened->read(QStringLiteral("VoipCubit")).has_value());
    EXPECT_EQ(reopened->read(QStringLiteral("CallCubit")), (Json{{"n", 1}}));
}

TEST(IsarHydratedStorageTest, ReadOnlyStoreServesWhatWasThereAndChangesNothing) {
    const QString directory = testkit::freshStoreDirectory();
    ::tandrell::testkit::waitFor(
        openStore(directory)->write(QStringLiteral("AuthCubit"), Json{{"kept", true}}));
    {
        // The changes below finish without an error and without effect: a read-only store returns
        // before it touches the cache or queues a job, so its reads still give the original value.
        Store readOnly = openStore(directory, /*readOnly=*/true);
        EXPECT_TRUE(readOnly->readOnly());
        ::tandrell::testkit::waitFor(readOnly->write(QStringLiteral("AuthCubit"), Json{{"kept", false}}));
        ::tandrell::testkit::waitFor(readOnly->write(QStringLiteral("other"), Json(1)));
        ::tandrell::testkit::waitFor(readOnly->remove(QStringLiteral("AuthCubit")));
        EXPECT_EQ(readOnly->read(QStringLiteral("AuthCubit")), (Json{{"kept", true}}));
        EXPECT_FALSE(readOnly->read(QStringLiteral("other")).has_value());
    }
    // A new writable store loads from disk, so this checks the file itself and not the read-only
    // store's cache.
    EXPECT_EQ(openStore(directory)->read(QStringLiteral("AuthCubit")), (Json{{"kept", true}}));
}

TEST(IsarHydratedStorageTest, DamagedDatabaseIsRebuiltEmptyButNotInReadOnlyMode) {
    // The first content is plain text. The second begins with SQLite's 16-byte signature (15
    // characters and the closing zero byte, hence the explicit length) followed by 8192 filler
    // bytes, so it looks like a database only at its start.
    const std::vector<std::pair<const char*, QByteArray>> damages = {
        {"text", QByteArray("this is not a database at all, just text\n").repeated(200)},
        {"damaged pages", QByteArray("SQLite format 3", 16) + QByteArray(8192, '\x5a')},
    };
    for (const auto& [name, content] : damages) {
        SCOPED_TRACE(name);
        const QString directory = testkit::freshStoreDirectory();
        writeFile(databaseFile(directory), content);
        // An unrelated file shows how far the repair goes: it disappears below because the whole
        // directory is deleted, not just the database.
        writeFile(QDir(directory).filePath(QStringLiteral("left-over")), "x");

        EXPECT_THROW(openStore(directory, /*readOnly=*/true), DatabaseException);
        // Compares every byte, since a read-only opening has to pass the error on before the step
        // that deletes and recreates the directory.
        QFile untouched(databaseFile(directory));
        ASSERT_TRUE(untouched.open(QIODevice::ReadOnly));
        EXPECT_EQ(untouched.readAll(), content) << "a read-only opener must not repair";
        untouched.close();

        {
            // The same damage now leads to a second opening over an emptied directory, which gives
            // a store without entries that accepts writes.
            Store store = openStore(directory);
            EXPECT_FALSE(store->read(QStringLiteral("AuthCubit")).has_value());
            ::tandrell::testkit::waitFor(store->write(QStringLiteral("AuthCubit"), Json{{"fresh", true}}));
        }
        EXPECT_FALSE(QFile::exists(QDir(directory).filePath(QStringLiteral("left-over"))));
        EXPECT_EQ(openStore(directory)->read(QStringLiteral("AuthCubit")), (Json{{"fresh", true}}));
    }
}

TEST(IsarHydratedStorageTest, RecordsThatAreNotJsonAreSkippedAndKept) {
    const QString directory = testkit::freshStoreDirectory();
    ::tandrell::testkit::waitFor(openStore(directory)->write(QStringLiteral("good"), Json{{"ok", 1}}));
    // The temporary store above is already closed, so the rows can be inserted directly, past the
    // encoding that write() does. This text ends inside a string and cannot be parsed.
    querySingle(directory,
                R"sql(INSERT INTO "HydratedEntry" ("key", "value") VALUES ('broken', '{"unterminated'))sql");
    // A NULL value is read as empty text, which is no JSON either, so it takes the same path as
    // the broken row.
    querySingle(directory, R"(INSERT INTO "HydratedEntry" ("key", "value") VALUES ('absent', NULL))");

    {
        Store store = openStore(directory);
        EXPECT_EQ(store->read(QStringLiteral("good")), (Json{{"ok", 1}}));
        EXPECT_FALSE(store->read(QStringLiteral("broken")).has_value());
        EXPECT_FALSE(store->read(QStringLiteral("absent")).has_value());
    }
    // Skipping affects only the cache: the good, broken and absent rows are all still in the
    // table.
    EXPECT_EQ(querySingle(directory, R"(SELECT count(*) FROM "HydratedEntry")"), "3");
}

TEST(IsarHydratedStorageTest, ValueThatCannotBeEncodedFailsAndLeavesTheDiskAlone) {
    const QString directory = testkit::freshStoreDirectory();
    {
        Store store = openStore(directory);
        ::tandrell::testkit::waitFor(store->write(QStringLiteral("AuthCubit"), Json{{"name", "old"}}));
        // These bytes are not valid UTF-8, so dump() throws inside write() after the cache was
        // changed but before a job is queued.
        const Json invalid{{"name", std::string("\xff\xfe")}};
        EXPECT_ANY_THROW(::tandrell::testkit::waitFor(store->write(QStringLiteral("AuthCubit"), invalid)));
        EXPECT_EQ(store->read(QStringLiteral("AuthCubit")), invalid) << "the cache already holds it";
    }
    // The new store has only the file to load from, so the old name returns and the value held in
    // memory is gone.
    EXPECT_EQ(openStore(directory)->read(QStringLiteral("AuthCubit")), (Json{{"name", "old"}}));
}

TEST(IsarHydratedStorageTest, RefusesDirectoriesOutsideTheApplicationSupportDirectory) {
    const QString root = platform::system::ApplicationSupportDirectory::path();
    // In turn: the root itself, a path that climbs out through "..", a relative path, and an
    // absolute path elsewhere whose process id keeps it apart from other runs.
    const QString cases[] = {
        root,
        root + QStringLiteral("/../outside/hydrated_isar"),
        QStringLiteral("hydrated_isar"),
        QDir::tempPath() + QStringLiteral("/tandrell-outside-") +
            QString::number(QCoreApplication::applicationPid()),
    };
    for (const QString& directory : cases) {
        SCOPED_TRACE(directory.toStdString());
        EXPECT_THROW(openStore(directory), StorageLocationException);
    }
    // The refusal has to come before the folder is made; otherwise these directories would now
    // exist.
    EXPECT_FALSE(QDir(cases[1]).exists());
    EXPECT_FALSE(QDir(cases[3]).exists());
}

// As text the path lies inside the root, so a comparison of strings alone would accept it; only
// resolving the link shows where it leads.
TEST(IsarHydratedStorageTest, RefusesADirectoryThatLinksOutside) {
    QTemporaryDir outside;
    ASSERT_TRUE(outside.isValid());
    // Damaged content makes a mistake visible: a writable opening that followed the link would go
    // on to the delete-and-recreate step.
    writeFile(databaseFile(outside.path()), "damaged, and not ours to repair");
    const QString directory = testkit::freshStoreDirectory();
    // Only the parent is created, because the link itself takes the directory's name.
    QDir().mkpath(QFileInfo(directory).path());
    ASSERT_TRUE(QFile::link(outside.path(), directory));

    EXPECT_THROW(openStore(directory), StorageLocationException);
    EXPECT_TRUE(QFile::exists(databaseFile(outside.path())));
}

TEST(IsarHydratedStorageTest, DatabaseThatCannotBeOpenedIsReportedAndLeftAlone) {
    const QString directory = testkit::freshStoreDirectory();
    // A directory where the database file should be: SQLite cannot open it, yet nothing is damaged.
    writeFile(QDir(databaseFile(directory)).filePath(QStringLiteral("keep")), "x");
    // A plain try block replaces EXPECT_THROW so that the caught error can be asked whether it
    // means damage. The failure line is reached only if the opening succeeds.
    try {
        openStore(directory);
        ADD_FAILURE() << "opened a database that cannot be opened";
    } catch (const DatabaseException& error) {
        EXPECT_FALSE(error.damaged()) << error.what();
    }
    // The inner file survives only if the directory was not deleted, so an error that is not
    // damage must not start the repair.
    EXPECT_TRUE(QFile::exists(QDir(databaseFile(directory)).filePath(QStringLiteral("keep"))));
}

TEST(IsarHydratedStorageTest, ConcurrentBuildsOpenOnceAndShareTheStore) {
    IsarHydratedStorage::forgetBuiltStoreForTesting();
    const QString directory = testkit::freshStoreDirectory();
    auto first = IsarHydratedStorage::build(false, directory);
    // Called before the first build is awaited. It gets the first caller's store, and its own
    // directory is never opened or created, as checked below.
    auto second = IsarHydratedStorage::build(false, directory + QStringLiteral("-ignored"));
    Store a = ::tandrell::testkit::waitFor(std::move(first));
    Store b = ::tandrell::testkit::waitFor(std::move(second));
    EXPECT_EQ(a, b);
    // Even a request for a read-only store yields the writable one already built.
    EXPECT_EQ(::tandrell::testkit::waitFor(IsarHydratedStorage::build(true, directory)), a)
        << "later arguments are ignored";
    EXPECT_FALSE(QDir(directory + QStringLiteral("-ignored")).exists());
    // Drops only the process-wide reference; the store closes when the local pointers go at the
    // end of the test.
    IsarHydratedStorage::forgetBuiltStoreForTesting();
}

TEST(IsarHydratedStorageTest, FailedBuildIsTriedAgainByTheNextCall) {
    IsarHydratedStorage::forgetBuiltStoreForTesting();
    // The path is refused, so the build throws and records no store. Had the failure been kept,
    // the valid call below would fail as well.
    EXPECT_THROW(::tandrell::testkit::waitFor(
                     IsarHydratedStorage::build(false, QStringLiteral("/outside/hydrated_isar"))),
                 StorageLocationException);
    const QString directory = testkit::freshStoreDirectory();
    EXPECT_NE(::tandrell::testkit::waitFor(IsarHydratedStorage::build(false, directory)), nullptr);
    IsarHydratedStorage::forgetBuiltStoreForTesting();
}

// A small state for the holder tests; the defaulted comparison checks both members, which
// EXPECT_EQ relies on.
struct SessionState {
    bool isLoggedIn = false;
    std::string clientName;
    bool operator==(const SessionState&) const = default;
};

// Both directions must use the same member names, because at() throws for a member that is absent.
struct SessionCodec {
    static Json toJson(const SessionState& s) {
        return Json{{"isLoggedIn", s.isLoggedIn}, {"clientName", s.clientName}};
    }
    static SessionState fromJson(const Json& j) {
        return SessionState{j.at("isLoggedIn").get<bool>(), j.at("clientName").get<std::string>()};
    }
};

TEST(IsarHydratedStorageTest, InitializedStoreBacksPersistedHoldersAcrossRestarts) {
    IsarHydratedStorage::forgetBuiltStoreForTesting();
    const QString directory = QDir(platform::system::ApplicationSupportDirectory::path())
                                  .filePath(QString::fromLatin1(IsarHydratedStorage::kDirectoryName));
    // initializeHydratedStorage() uses a fixed directory, not a fresh one, so records from an
    // earlier use are removed first.
    QDir(directory).removeRecursively();
    using Holder = platform::state::PersistedStateHolder<SessionState, SessionCodec>;
    {
        Store store = ::tandrell::testkit::waitFor(initializeHydratedStorage());
        EXPECT_EQ(platform::state::HydratedStorageRegistry::current(), store);
        // A second initialization finds its own store already installed and returns it again.
        EXPECT_EQ(::tandrell::testkit::waitFor(initializeHydratedStorage()), store);
        Holder holder(QStringLiteral("AuthCubit"), SessionState{});
        holder.publish(SessionState{true, "Ann"});
        // Writes land in order, so once this one is done the holder's is too.
        ::tandrell::testkit::waitFor(store->write(QStringLiteral("flush"), Json(true)));
        // The registry and the process-wide state each hold a reference. Without dropping both,
        // the connection would outlive the block and the next initialization would return the old
        // store instead of reading the file.
        platform::state::HydratedStorageRegistry::install(nullptr);
        IsarHydratedStorage::forgetBuiltStoreForTesting();
    }  // the last owner closes the database after the pending write

    EXPECT_TRUE(QFile::exists(databaseFile(directory)));
    ::tandrell::testkit::waitFor(initializeHydratedStorage());
    // The initial state given here is logged out with an empty name, so the expected state can
    // only have come from the record on disk.
    Holder restored(QStringLiteral("AuthCubit"), SessionState{});
    EXPECT_EQ(restored.state(), (SessionState{true, "Ann"}));
    platform::state::HydratedStorageRegistry::install(nullptr);
    IsarHydratedStorage::forgetBuiltStoreForTesting();
}

// A record nested far deeper than any reader may go is an unreadable record: skipped with its reason, kept
// on disk, and the holder of its key starts from its initial state.
TEST(IsarHydratedStorageTest, RecordsNestedBeyondTheLimitAreSkippedAndTheirHoldersStartFresh) {
    const QString directory = testkit::freshStoreDirectory();
    ::tandrell::testkit::waitFor(openStore(directory)->write(QStringLiteral("good"), Json{{"ok", 1}}));
    // Far above the limit of 128. With a depth of 2 the loop and the line after it would give
    // {"a":{"a":1}}, and the arrays would be [[]].
    constexpr int kDepth = 100'000;
    std::string objects;
    for (int i = 0; i < kDepth; ++i) {
        objects += R"({"a":)";
    }
    objects += "1" + std::string(kDepth, '}');
    const std::string arrays = std::string(kDepth, '[') + std::string(kDepth, ']');
    // The generated JSON contains no single quote, so it can be joined straight into the SQL
    // literal.
    querySingle(directory,
                R"(INSERT INTO "HydratedEntry" ("key", "value") VALUES ('AuthCubit', ')" + arrays + "')");
    querySingle(directory,
                R"(INSERT INTO "HydratedEntry" ("key", "value") VALUES ('CallCubit', ')" + objects + "')");

    std::vector<std::string> lines;
    // Installed before the opening, because the warnings are logged while the cache loads. The
    // sink refers to `lines`, so the previous one must be restored before that vector is
    // destroyed.
    const auto previous =
        LoggerRepository::instance().setSink([&](std::string_view line) { lines.emplace_back(line); });
    {
        Store store = openStore(directory);
        EXPECT_EQ(store->read(QStringLiteral("good")), (Json{{"ok", 1}}));
        using Holder = platform::state::PersistedStateHolder<SessionState, SessionCodec>;
        for (const char* key : {"AuthCubit", "CallCubit"}) {
            EXPECT_FALSE(store->read(QString::fromLatin1(key)).has_value()) << key;
            // The store is passed in directly, so this test leaves the registry alone. With no
            // cached entry for the key, the holder keeps the initial state given here.
            const Holder holder(QString::fromLatin1(key), SessionState{false, "initial"}, store);
            EXPECT_EQ(holder.state(), (SessionState{false, "initial"})) << key;
            const std::string skipped = std::string("Skipped the unreadable entry \"") + key +
                                        "\": JSON nested deeper than 128 levels";
            // Searches within the lines, since the logged message also has a tag before this text.
            EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
                return line.find(skipped) != std::string::npos;
            })) << key;
        }
    }
    LoggerRepository::instance().setSink(previous);
    // The good record and the two deep ones are all still stored.
    EXPECT_EQ(querySingle(directory, R"(SELECT count(*) FROM "HydratedEntry")"), "3");
}

}  // namespace
}  // namespace tandrell::core
