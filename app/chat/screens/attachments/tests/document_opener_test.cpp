/*
 * Drives DocumentOpener against a local API server and checks what it fetches, what it hands to
 * the desktop and how it reports its state. A script named xdg-open, placed first on PATH, logs
 * its argument, so a launch shows as a line in a log file. Updates go through the callback from
 * updating(), which changes the test's own Media and appends the result to states, where the tests
 * read their order. Launches and fetches finish later, so the tests wait for the log, the Media or
 * the task before they check.
 */
#include "chat/screens/attachments/document_opener.h"

#include "core/logging/logger_repository.h"
#include "testing/api_server/api_server.h"
#include "testing/support/wait_for.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

namespace tandrell::chat::screens {
namespace {

namespace tt = tandrell::testkit;
using Media = DocumentOpener::Media;
using tt::MediaFiles;

// Puts a recording "xdg-open" first on PATH: each call appends its argument to a file.
class RecordingOpener {
public:
    // PATH belongs to the whole process, so the old value is kept for the destructor to put back.
    // The new value only gains a folder in front, and other programs are still found.
    RecordingOpener() : savedPath_(qgetenv("PATH")) {
        QFile script(dir_.filePath(QStringLiteral("xdg-open")));
        script.open(QIODevice::WriteOnly);
        // Quoting "$1" keeps a path with spaces in one piece, and >> adds a line for each launch
        // instead of replacing the last one.
        script.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$1\" >> '%1'\n").arg(log()).toUtf8());
        script.close();
        // Without the execute bit the search along PATH would pass over the script.
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("PATH", dir_.path().toUtf8() + ":" + savedPath_);
    }
    ~RecordingOpener() { qputenv("PATH", savedPath_); }
    QString log() const { return dir_.filePath(QStringLiteral("opened.log")); }
    QStringList opened() const {
        QFile file(log());
        // The script creates the log on its first run, so a file that cannot be opened means no
        // launch yet.
        if (!file.open(QIODevice::ReadOnly))
            return {};
        // Every line ends in a newline, and skipping empty parts drops the piece after the last
        // one: "a\nb\n" gives two entries.
        return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }

private:
    QTemporaryDir dir_;
    QByteArray savedPath_;
};

class DocumentOpenerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(server.start(), 0);
        // Both documents end in the same file name but differ in content, so a mix-up between them
        // shows in the bytes.
        server.media().put(QStringLiteral("a/report.pdf"), {QByteArray("%PDF-1.4 a"), "application/pdf"});
        server.media().put(QStringLiteral("b/report.pdf"), {QByteArray("%PDF-1.4 bb"), "application/pdf"});
    }
    Media document(const char* path, const char* name = "report.pdf") const {
        Media m;
        m.name = name;
        m.type = "document";
        // A null path leaves the url unset, for an attachment that exists only as a local file.
        if (path)
            m.url = (server.baseUrl() + MediaFiles::path(QString::fromLatin1(path))).toStdString();
        return m;
    }
    // The thread's copy of the attachment, as updateMessageMedia keeps it.
    DocumentOpener::MediaUpdate updating(Media& live) {
        // The callback refers to live, which must therefore outlive the download that calls it.
        return [this, &live](const std::function<Media(const Media&)>& change) {
            live = change(live);
            states.push_back(live);
        };
    }
    int requestsFor(const char* path) const {
        return int(server.requestsTo(MediaFiles::path(QString::fromLatin1(path))).size());
    }

    tt::ApiServer server;
    // The fetcher and the opener are built from this folder's path, so the folder is declared
    // before them and removed after them.
    QTemporaryDir folder;
    RecordingOpener opener;
    core::LoggerRepository logger{[](std::string_view) {
    }};
    platform::ui::MediaFetcher fetcher{folder.path()};
    DocumentOpener documents{fetcher, logger, folder.path()};
    std::vector<Media> states;
};

TEST_F(DocumentOpenerTest, FetchesOnceThenOpensTheFetchedFile) {
    Media live = document("a/report.pdf");
    const Media input = live;
    // input stays as the message came while live takes the updates, so the two differ from here
    // on.
    EXPECT_EQ(documents.openOrDownload(live, input, updating(live)), DocumentOpener::Opened::fetching);
    ASSERT_TRUE(tt::waitUntil([&] { return live.downloadedFilePath.has_value(); }));
    // One update sets the loading flag at the start, and one clears it and brings the path.
    ASSERT_EQ(states.size(), 2u);
    EXPECT_TRUE(states[0].isLoadingDownloadedFilePath);
    EXPECT_FALSE(states[1].isLoadingDownloadedFilePath);
    const QString fetched = QString::fromStdString(*live.downloadedFilePath);
    EXPECT_TRUE(fetched.endsWith(QStringLiteral("/report.pdf")));
    EXPECT_TRUE(opener.opened().isEmpty());  // fetching never opens

    // The same input now opens a file, because live carries the fetched path.
    EXPECT_EQ(documents.openOrDownload(live, input, updating(live)), DocumentOpener::Opened::file);
    ASSERT_TRUE(tt::waitUntil([&] { return opener.opened().size() == 1; }));
    EXPECT_EQ(opener.opened().front(), fetched);
    // A new tile for the same message finds the file and fetches nothing.
    Media again = input;
    tt::waitFor(documents.download(input, updating(again)));
    EXPECT_EQ(again.downloadedFilePath, live.downloadedFilePath);
    // The count covers all three calls above.
    EXPECT_EQ(requestsFor("a/report.pdf"), 1);
}

TEST_F(DocumentOpenerTest, TheSameNameAtAnotherAddressIsAnotherFile) {
    Media first = document("a/report.pdf");
    Media second = document("b/report.pdf");
    tt::waitFor(documents.download(first, updating(first)));
    tt::waitFor(documents.download(second, updating(second)));
    ASSERT_TRUE(first.downloadedFilePath && second.downloadedFilePath);
    EXPECT_NE(*first.downloadedFilePath, *second.downloadedFilePath);
    QFile b(QString::fromStdString(*second.downloadedFilePath));
    ASSERT_TRUE(b.open(QIODevice::ReadOnly));
    // Reading the second file shows that it was not answered with the first one's copy.
    EXPECT_EQ(b.readAll(), QByteArray("%PDF-1.4 bb"));
}

TEST_F(DocumentOpenerTest, LocalFilesOpenWithoutFetchAndProgramsOnlyShowTheirFolder) {
    struct Case {
        const char* name;
        DocumentOpener::Opened expected;
        bool opensFolder;
    };
    // Only notes.txt is handed over itself. The others can start something when opened, links and
    // help files included, so their folder is opened instead.
    const Case cases[] = {{"notes.txt", DocumentOpener::Opened::file, false},
                          {"setup.exe", DocumentOpener::Opened::folderOfProgram, true},
                          {"run.ps1", DocumentOpener::Opened::folderOfProgram, true},
                          {"help.chm", DocumentOpener::Opened::folderOfProgram, true},
                          {"site.url", DocumentOpener::Opened::folderOfProgram, true},
                          {"tool.com", DocumentOpener::Opened::folderOfProgram, true},
                          {"app.appref-ms", DocumentOpener::Opened::folderOfProgram, true}};
    QTemporaryDir local;
    int launched = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = local.filePath(QString::fromLatin1(c.name));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
        file.close();
        Media live = document(nullptr, c.name);
        live.localPath = path.toStdString();
        EXPECT_EQ(documents.openOrDownload(live, live, updating(live)), c.expected);
        // The log is not cleared between cases, so launched is the number of lines expected so far
        // and back() is the line of this case.
        ++launched;
        ASSERT_TRUE(tt::waitUntil([&] { return opener.opened().size() == launched; }));
        EXPECT_EQ(opener.opened().back(), c.opensFolder ? local.path() : path);
    }
    // A local file takes neither the update nor the network path.
    EXPECT_TRUE(states.empty());
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(DocumentOpenerTest, AFailedFetchLeavesTheDownloadState) {
    tt::ServedMedia missing{QByteArray("x")};
    // The answer has a body as well as the 404, so the status alone must make the fetch fail.
    missing.status = 404;
    server.media().put(QStringLiteral("gone.pdf"), missing);
    Media live = document("gone.pdf", "gone.pdf");
    tt::waitFor(documents.download(live, updating(live)));
    // A failure makes the same two updates as a success, but the second brings no path.
    ASSERT_EQ(states.size(), 2u);
    EXPECT_FALSE(live.isLoadingDownloadedFilePath);
    EXPECT_FALSE(live.downloadedFilePath.has_value());
    EXPECT_TRUE(QDir(folder.path()).entryList({QStringLiteral("gone.pdf")}, QDir::Files).isEmpty());
}

}  // namespace
}  // namespace tandrell::chat::screens
