/*
 * Tests a JSON preference file and the helpers for private files, all in temporary folders. The
 * store tests put raw bytes on disk, change values through the store and then compare the whole
 * file, so entries the store does not own and the exact format are checked as well. The helper
 * tests call the file functions directly and look at links, names, permissions and the chosen
 * folder.
 */
#include "platform/system/preference_store.h"
#include "platform/system/private_file.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

namespace platform::system {
namespace {

// A file that cannot be opened also gives empty bytes, so only a comparison with non-empty content
// proves that the file is there.
QByteArray contentOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// ASSERT_TRUE needs a void function and returns from this one only: a failed open marks the test
// as failed, but the caller goes on.
void writeRaw(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

class PreferenceStoreTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(folder.isValid()); }
    QString path() const { return folder.filePath(QString::fromLatin1(PreferenceStore::kFileName)); }

    QTemporaryDir folder;
};

TEST_F(PreferenceStoreTest, KeepsValuesBehindThePrefixAndWhatOthersWrote) {
    writeRaw(path(), R"({"tandrell.locales_cache_hint": 3, "other.key": "kept", "tandrell.marker": "old"})");
    PreferenceStore store(path());
    EXPECT_EQ(store.getString(QStringLiteral("marker")), QStringLiteral("old"));
    // A value of another kind reads as absent.
    EXPECT_EQ(store.getString(QStringLiteral("locales_cache_hint")), std::nullopt);
    // The store puts "tandrell." in front of the key, so this looks for "tandrell.other.key",
    // which the file does not have.
    EXPECT_EQ(store.getString(QStringLiteral("other.key")), std::nullopt);

    store.setString(QStringLiteral("marker"), QStringLiteral("windows:a:b"));
    store.setString(QStringLiteral("second"), QStringLiteral("2"));
    // The comparison is byte for byte: compact JSON, old keys in their old order, the changed
    // value in its place and the new key at the end. The number 3 survives although getString
    // reports it as absent.
    EXPECT_EQ(contentOf(path()), QByteArray(R"({"tandrell.locales_cache_hint":3,"other.key":"kept",)"
                                            R"("tandrell.marker":"windows:a:b","tandrell.second":"2"})"));
    store.remove(QStringLiteral("marker"));
    EXPECT_EQ(store.getString(QStringLiteral("marker")), std::nullopt);

    // What a later run reads.
    PreferenceStore reopened(path());
    EXPECT_EQ(reopened.getString(QStringLiteral("marker")), std::nullopt);
    EXPECT_EQ(reopened.getString(QStringLiteral("second")), QStringLiteral("2"));
    EXPECT_EQ(contentOf(path()),
              QByteArray(R"({"tandrell.locales_cache_hint":3,"other.key":"kept","tandrell.second":"2"})"));
}

TEST_F(PreferenceStoreTest, AMissingOrUnreadableFileReadsEmptyAndIsReplacedOnTheFirstChange) {
    struct Case {
        const char* name;
        // No value means that no file is made at all, which is different from a file with bad
        // content.
        std::optional<QByteArray> content;
    };
    const Case cases[] = {{"missing", std::nullopt},
                          {"not JSON", QByteArray("{\"tandrell.k\": ")},
                          {"not an object", QByteArray("[\"tandrell.k\"]")},
                          {"too deep", QByteArray(200, '[') + QByteArray(200, ']')}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one folder, so the file left by the case before has to go first.
        QFile::remove(path());
        if (c.content) {
            writeRaw(path(), *c.content);
        }
        PreferenceStore store(path());
        EXPECT_EQ(store.getString(QStringLiteral("k")), std::nullopt);
        // Removing an absent key must not create a file: the missing one stays missing until
        // setString writes a fresh object with the single key.
        store.remove(QStringLiteral("k"));
        EXPECT_EQ(QFileInfo::exists(path()), c.content.has_value()) << "removing nothing writes nothing";
        store.setString(QStringLiteral("k"), QStringLiteral("v"));
        EXPECT_EQ(contentOf(path()), QByteArray(R"({"tandrell.k":"v"})"));
    }
}

TEST_F(PreferenceStoreTest, AFailedWriteKeepsTheValuesAndLeavesNothingBehind) {
    PreferenceStore store(path());
    store.setString(QStringLiteral("k"), QStringLiteral("v"));
    // Nothing can be renamed over a folder.
    ASSERT_TRUE(QFile::remove(path()));
    // The child keeps the folder from being empty, so it cannot be cleared away by a plain rmdir
    // to make room for the file.
    ASSERT_TRUE(QDir().mkpath(path() + QStringLiteral("/inside")));
    EXPECT_THROW(store.setString(QStringLiteral("k"), QStringLiteral("w")), PreferenceStoreError);
    // The failed change must not stay in memory either: the store still answers "v", not "w".
    EXPECT_EQ(store.getString(QStringLiteral("k")), QStringLiteral("v"));
    EXPECT_TRUE(QFileInfo(path()).isDir());
    // No staged file is left behind.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

TEST(PrivateFileTest, ReplacesALinkAtTheTargetInsteadOfWritingThroughIt) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString elsewhere = folder.filePath(QStringLiteral("elsewhere.txt"));
    writeRaw(elsewhere, "untouched");
    const QString target = folder.filePath(QStringLiteral("icon.png"));
    ASSERT_TRUE(QFile::link(elsewhere, target));

    // Opening the target for writing would follow the link and change elsewhere.txt. The link
    // itself has to be replaced by a regular file.
    writeFileAtomically(folder.path(), QStringLiteral("icon.png"), "fresh");
    EXPECT_FALSE(QFileInfo(target).isSymLink());
    EXPECT_EQ(contentOf(target), QByteArray("fresh"));
    EXPECT_EQ(contentOf(elsewhere), QByteArray("untouched"));
    // The mask keeps just the read and write bits for others, and the empty set demands that both
    // are off.
    EXPECT_EQ(QFileInfo(target).permissions() & (QFileDevice::ReadOther | QFileDevice::WriteOther),
              QFileDevice::Permissions());
}

TEST(PrivateFileTest, RefusesNamesThatLeaveTheFolder) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // The empty name, "." and ".." name no file in the folder, and the rest contain a separator.
    // The backslash is refused on Linux too, where it is an ordinary character in a name.
    for (const char* name : {"", ".", "..", "../escape.png", "sub/icon.png", "sub\\icon.png"}) {
        SCOPED_TRACE(name);
        EXPECT_THROW(writeFileAtomically(folder.path(), QString::fromLatin1(name), "x"), PrivateFileError);
    }
    EXPECT_TRUE(QDir(folder.path()).isEmpty());
}

TEST(PrivateFileTest, TheTemporaryFolderIsTheUsersOwnRuntimeFolder) {
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    // Access for the owner alone, mode 0700, is what the XDG specification asks of a runtime
    // folder.
    ASSERT_TRUE(QFile::setPermissions(
        runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    const QByteArray previous = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    const QString chosen = privateTemporaryDirectory();
    qputenv("XDG_RUNTIME_DIR", previous);
    EXPECT_EQ(chosen, QDir::cleanPath(runtime.path()));
}

}  // namespace
}  // namespace platform::system
