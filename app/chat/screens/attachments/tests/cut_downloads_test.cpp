// A download cut off midway (the server announces the whole length, sends part of it and closes) must never
// become a cache entry: a later tile would play or open half a file as if it were complete.
#include "chat/screens/attachments/document_opener.h"
#include "chat/screens/attachments/video_cache.h"
#include "chat/screens/voice/voice_note_cache.h"

#include "core/logging/logger_repository.h"
#include "testing/api_server/api_server.h"
#include "testing/support/wait_for.h"

#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace tandrell::chat::screens {
namespace {

namespace tt = tandrell::testkit;
using tt::MediaFiles;

// The fetcher and all three caches work in one folder, so a single listing shows whatever any of
// them leaves behind. The folder and fetcher are declared first because the caches are built from
// them.
class CutDownloadsTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(server.start(), 0); }
    QString url(const QString& name) const { return server.baseUrl() + MediaFiles::path(name); }
    // Every file below the cache folder, part files and per-document folders included.
    QStringList files() const {
        QStringList found;
        QDirIterator it(folder.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) found << QDir(folder.path()).relativeFilePath(it.next());
        return found;
    }
    static QByteArray contentOf(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    tt::ApiServer server;
    QTemporaryDir folder;
    platform::ui::MediaFetcher fetcher{folder.path()};
    VideoCache videos{fetcher, folder.path()};
    VoiceNoteCache voices{fetcher, folder.path()};
    // The log sink drops its text; failures are judged by results and files alone.
    core::LoggerRepository logger{[](std::string_view) {
    }};
    DocumentOpener documents{fetcher, logger, folder.path()};
};

// Runs the same two steps for each kind of cache: a fetch with the body cut must give nothing and
// leave no file, then a fetch of the same address on a healthy server must give the whole body.
TEST_F(CutDownloadsTest, ACutOffBodyLeavesNoEntryAndTheNextTryCompletes) {
    using Fetch = std::function<std::optional<QString>(const QString& url)>;
    // The fetch function hides how each cache reports its outcome, giving a path on success and
    // none on failure.
    struct Case {
        const char* name;
        const char* path;
        QByteArray type;
        Fetch fetch;
    };
    const Case cases[] = {
        {"video", "clips/clip.webm", "video/webm",
         [&](const QString& address) {
             return tt::waitFor(videos.download(address));
         }},
        {"voice note", "notes/note.m4a", "audio/mp4",
         [&](const QString& address) {
             return tt::waitFor(voices.prefetch(address));
         }},
        {"document", "docs/report.pdf", "application/pdf",
         [&](const QString& address) -> std::optional<QString> {
             DocumentOpener::Media live;
             live.name = "report.pdf";
             live.type = "document";
             live.url = address.toStdString();
             // The download takes a fixed copy and reports its progress as functions that turn the
             // current state into the next. Applying them to live keeps the latest state, from
             // which the result is read.
             const DocumentOpener::Media input = live;
             tt::waitFor(documents.download(input, [&live](const auto& change) { live = change(live); }));
             EXPECT_FALSE(live.isLoadingDownloadedFilePath);
             if (!live.downloadedFilePath)
                 return std::nullopt;
             return QString::fromStdString(*live.downloadedFilePath);
         }},
    };
    const QByteArray body(64 * 1024, 'm');
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromLatin1(c.path);
        server.media().put(name, {body, c.type});
        tt::ScriptedFailure cut;
        // The body has 65536 bytes, so the connection closes after 21845 of them, well past the
        // headers.
        cut.cutBodyAt = body.size() / 3;
        cut.times = -1;  // the HEAD of the video cache as well as every GET
        server.script(MediaFiles::path(name), cut);
        EXPECT_EQ(c.fetch(url(name)), std::nullopt);
        // Proves that the failure came from an answer of the server and not from a refusal to ask.
        EXPECT_GE(server.requestsTo(MediaFiles::path(name)).size(), 1u);
        // Checked before the retry, which would put a valid file here. Only files count, so an
        // empty per-document folder is allowed to remain.
        EXPECT_TRUE(files().isEmpty()) << "left behind: " << files().join(u' ').toStdString();

        server.clearScripts();
        const std::optional<QString> path = c.fetch(url(name));
        ASSERT_TRUE(path.has_value()) << "a failure is not remembered";
        EXPECT_EQ(contentOf(*path), body);
        // Removed because the folder is shared: the next case expects to find it empty after its
        // own cut.
        QFile::remove(*path);
    }
}

}  // namespace
}  // namespace tandrell::chat::screens
