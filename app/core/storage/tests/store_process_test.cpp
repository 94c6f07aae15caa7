/*
 * Checks the hydrated storage across a process boundary: a separate writer program works on the
 * database file and is killed or holds the file, and this process then opens the same directory.
 * WriterProcess starts that program with a mode and a directory and hands over its standard output
 * line by line, so the tests advance on what the writer has reported. Each test waits for the
 * writer to exit before the open that is expected to succeed.
 */
#include "core/storage/isar_hydrated_storage.h"
#include "storage_test_support.h"
#include "testing/support/wait_for.h"

#include <QtCore/QDeadlineTimer>
#include <QtCore/QFile>
#include <QtCore/QProcess>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>

namespace tandrell::core {
namespace {

using platform::state::Json;
using Store = std::shared_ptr<IsarHydratedStorage>;

// Generous limits for a loaded machine; the tests wait on output, not on time.
constexpr int kDeadlineMs = 60000;
constexpr long kCommitsBeforeKill = 150;

class WriterProcess {
public:
    WriterProcess(const char* mode, const QString& directory) {
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(QStringLiteral(HYDRATED_STORAGE_WRITER), {QString::fromLatin1(mode), directory});
    }
    ~WriterProcess() {
        // A failed ASSERT leaves the test with the writer still running; killing it and waiting
        // here keeps it from outliving the test.
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(kDeadlineMs);
        }
    }

    // The next output line, or nothing when the writer ended or the deadline passed.
    std::optional<QByteArray> nextLine(const QDeadlineTimer& deadline) {
        // Output may arrive without its newline, so the wait repeats until a whole line is
        // buffered. Time spent in one round or call counts against the next, as they share one
        // deadline.
        while (!process_.canReadLine()) {
            if (deadline.hasExpired() ||
                !process_.waitForReadyRead(static_cast<int>(deadline.remainingTime()))) {
                return std::nullopt;
            }
        }
        return process_.readLine().trimmed();
    }
    QProcess& process() { return process_; }

private:
    QProcess process_;
};

// "committed 151" gives 151, the prefix being 10 characters long. Other lines give 0, which the
// callers' maximum ignores.
long committedNumber(const QByteArray& line) {
    return line.startsWith("committed ") ? line.mid(10).toLong() : 0;
}

TEST(StoreProcessTest, KilledWriterLeavesTheLastCommittedValue) {
    const QString directory = testkit::freshStoreDirectory();
    long lastReported = 0;
    {
        WriterProcess writer("write", directory);
        const QDeadlineTimer deadline(kDeadlineMs);
        while (lastReported < kCommitsBeforeKill) {
            const auto line = writer.nextLine(deadline);
            ASSERT_TRUE(line.has_value()) << "the writer stopped reporting after " << lastReported;
            lastReported = std::max(lastReported, committedNumber(*line));
        }
        writer.process().kill();  // SIGKILL, in the middle of the next transactions
        ASSERT_TRUE(writer.process().waitForFinished(kDeadlineMs));
        // Lines printed before the kill may still be unread; without them lastReported could be
        // too low for the upper bound below. A number cut short by the kill is smaller, so the
        // maximum passes over it.
        for (const QByteArray& line : writer.process().readAllStandardOutput().split('\n')) {
            lastReported = std::max(lastReported, committedNumber(line.trimmed()));
        }
    }

    Store store = ::tandrell::testkit::waitFor(IsarHydratedStorage::open(directory, {}));
    const auto counter = store->read(QStringLiteral("Counter"));
    ASSERT_TRUE(counter.has_value()) << "the counter was lost";
    const long stored = counter->at("n").get<long>();
    EXPECT_GE(stored, lastReported) << "a reported commit was lost";
    // With 152 as the last report, 152 and 153 both pass: the writer may die between a commit and
    // its output line.
    EXPECT_LE(stored, lastReported + 1) << "only the write in flight may have landed unreported";
    EXPECT_EQ(counter->at("pad").get<std::string>().size(), 16u * 1024u) << "a torn value";
    EXPECT_EQ(store->read(QStringLiteral("Marker")), (Json{{"written", "once"}}));
}

TEST(StoreProcessTest, DatabaseHeldByAnotherProcessIsReportedAndNotWiped) {
    const QString directory = testkit::freshStoreDirectory();
    WriterProcess holder("hold", directory);
    const auto ready = holder.nextLine(QDeadlineTimer(kDeadlineMs));
    ASSERT_EQ(ready, QByteArray("ready"));

    // The holder lets go only after its input is closed further down, so waiting for the lock
    // could not help here.
    IsarHydratedStorage::Options impatient;
    impatient.busyTimeout = std::chrono::milliseconds(0);
    try {
        ::tandrell::testkit::waitFor(IsarHydratedStorage::open(directory, impatient));
        ADD_FAILURE() << "opened a database that another process holds";
    } catch (const DatabaseException& error) {
        EXPECT_FALSE(error.damaged()) << error.what();
    }
    EXPECT_TRUE(QFile::exists(testkit::databaseFile(directory)));

    holder.process().closeWriteChannel();
    ASSERT_TRUE(holder.process().waitForFinished(kDeadlineMs));
    ASSERT_EQ(holder.process().exitCode(), 0);
    Store store = ::tandrell::testkit::waitFor(IsarHydratedStorage::open(directory, {}));
    EXPECT_EQ(store->read(QStringLiteral("Marker")), (Json{{"written", "once"}}))
        << "the saved state was wiped";
}

}  // namespace
}  // namespace tandrell::core
