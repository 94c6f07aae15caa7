/*
 * Runs the preference file repair over one seeded path at a time and checks what is left on disk
 * and what was printed. Each table row puts text, a folder or nothing at the path inside a fresh
 * temporary folder, calls the repair with a callback that yields that folder, then compares the
 * lines the fixture collected in `printed` and the resulting file. A separate test makes the
 * callback throw, so the failure comes before there is any path to look at.
 */
#include "platform/system/preference_file_repair.h"
#include "startup_fixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

namespace tandrell::shell {
namespace {

using platform::system::kPreferenceFileName;
using platform::system::recoverCorruptWindowsSharedPreferencesIfNeeded;

enum class Seed { none, text, directory };

struct RepairCase {
    const char* name;
    Seed seed;
    std::string content;
    std::string line;          // the printed line; empty for none; a trailing "*" matches a prefix
    const char* expectedFile;  // resulting file, null when it must not exist or stay a folder
};

class PreferenceRepair : public testkit::StartupFixture, public ::testing::WithParamInterface<RepairCase> {};

TEST_P(PreferenceRepair, LeavesTheExpectedFileAndLine) {
    const RepairCase& c = GetParam();
    QTemporaryDir support;
    const QString path = QDir(support.path()).filePath(kPreferenceFileName);
    // The QFile lives only inside this branch, so its destructor flushes and closes the seed
    // before the repair opens the same path.
    if (c.seed == Seed::text) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.content.data(), static_cast<qint64>(c.content.size()));
    } else if (c.seed == Seed::directory) {
        // A folder under the file's name exists but cannot be read as a file, which drives the
        // repair into its "Recovery failed" line.
        ASSERT_TRUE(QDir().mkpath(path));
    }

    recoverCorruptWindowsSharedPreferencesIfNeeded([&] { return support.path(); });

    if (c.line.empty()) {
        // The streamed message is evaluated only when the check fails, so front() is never called
        // on an empty vector.
        EXPECT_TRUE(printed.empty()) << printed.front();
    } else {
        ASSERT_EQ(printed.size(), 1u);
        const std::string prefix = "[WindowsSharedPreferencesRecovery] ";
        if (c.line.back() == '*') {
            // rfind with position 0 can match only at the start, so this is a "starts with" test:
            // "Recovery failed: *" loses its star and the system's own error text may follow.
            EXPECT_EQ(printed[0].rfind(prefix + c.line.substr(0, c.line.size() - 1), 0), 0u) << printed[0];
        } else {
            EXPECT_EQ(printed[0], prefix + c.line);
        }
    }
    if (c.expectedFile == nullptr) {
        EXPECT_FALSE(QFileInfo(path).isFile());
        return;
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // Identical expected and seeded text means the repair must not write at all; the odd spacing
    // in "validUntouched" would be lost by a parse and rewrite.
    if (std::string(c.expectedFile) == c.content) {
        EXPECT_EQ(bytes.toStdString(), c.content);  // not rewritten: byte for byte the same
    } else {
        // Compared as JSON so that formatting is free, but ordered_json also compares key order:
        // "tandrell.theme" must still come before "n" once the keys around them are gone.
        EXPECT_EQ(nlohmann::ordered_json::parse(bytes.toStdString()),
                  nlohmann::ordered_json::parse(c.expectedFile));
    }
}

// Keys count as legacy only under their full name: "oneLegacyKey" drops
// "tandrell.locales_timestamp" and keeps the unprefixed "locales_json".
INSTANTIATE_TEST_SUITE_P(
    Cases, PreferenceRepair,
    ::testing::Values(
        RepairCase{"noFile", Seed::none, "", "", nullptr},
        RepairCase{"blank", Seed::text, "  \n\t ", "Reset empty prefs file", "{}"},
        RepairCase{"array", Seed::text, "[]", "Reset corrupt prefs file: prefs root is not a map", "{}"},
        RepairCase{"number", Seed::text, "3", "Reset corrupt prefs file: prefs root is not a map", "{}"},
        RepairCase{"brokenJson", Seed::text, "{bad", "Reset corrupt prefs file: *", "{}"},
        RepairCase{"validUntouched", Seed::text, R"({ "tandrell.theme" : "dark",  "n": 1 })", "",
                   R"({ "tandrell.theme" : "dark",  "n": 1 })"},
        RepairCase{
            "legacyKeysRemoved", Seed::text,
            R"({"tandrell.locales_json":"{}","tandrell.theme":"dark","tandrell.locales_timestamp":5,"n":[1]})",
            "Removed legacy locales cache keys from prefs file", R"({"tandrell.theme":"dark","n":[1]})"},
        RepairCase{"oneLegacyKey", Seed::text, R"({"tandrell.locales_timestamp":5,"locales_json":"kept"})",
                   "Removed legacy locales cache keys from prefs file", R"({"locales_json":"kept"})"},
        RepairCase{"unreadable", Seed::directory, "", "Recovery failed: *", nullptr},
        // Nested far deeper than any reader may go: as broken as any other text that does not decode.
        RepairCase{"legacyKeyBesideDeepValue", Seed::text,
                   R"({"tandrell.locales_json":"{}","deep":)" + std::string(100'000, '[') +
                       std::string(100'000, ']') + "}",
                   "Reset corrupt prefs file: JSON nested deeper than 128 levels", "{}"}),
    [](const auto& info) { return std::string(info.param.name); });

using PreferenceRepairFailure = testkit::StartupFixture;

TEST_F(PreferenceRepairFailure, WithoutASupportDirectoryOnlyReports) {
    recoverCorruptWindowsSharedPreferencesIfNeeded(
        []() -> QString { throw std::runtime_error("no folder"); });
    ASSERT_EQ(printed.size(), 1u);
    // The newline in the expected prefix proves that the message ends after "no folder"; what
    // follows on later lines is left open.
    EXPECT_EQ(printed[0].rfind("[WindowsSharedPreferencesRecovery] Recovery failed: no folder\n", 0), 0u);
}

}  // namespace
}  // namespace tandrell::shell
