/*
 * Checks the voice note cache against a local server that serves media from memory and keeps the
 * requests it received. The fixture puts one note on the server, and the tests prefetch addresses
 * and compare the returned path, the file on disk and the number of requests. That number is what
 * tells a fetch from a cache hit, since both give the same path. The naming test at the end needs
 * no server, because names, keys and loggable addresses follow from the address alone.
 */
#include "chat/screens/voice/voice_note_cache.h"

#include "chat/screens/voice/media_request.h"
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
using tt::ApiServer;
using tt::MediaFiles;
using tt::ServedMedia;

class VoiceNoteCacheTest : public ::testing::Test {
protected:
    // A failed assertion here keeps the test body from running, so no test goes on without a
    // server. The 2048 bytes are the size that later checks expect on disk.
    void SetUp() override {
        ASSERT_NE(server.start(), 0);
        server.media().put(QStringLiteral("note.m4a"), {QByteArray(2048, 'a'), "audio/mp4"});
    }
    QString url(const char* name) const {
        return server.baseUrl() + MediaFiles::path(QString::fromLatin1(name));
    }
    int requestsFor(const char* name) const {
        return int(server.requestsTo(MediaFiles::path(QString::fromLatin1(name))).size());
    }
    // Gives the place where the cache keeps an address, whether or not the file exists, so a test
    // can put a file there beforehand.
    QString cached(const QString& address) const {
        return QDir(folder.path()).filePath(VoiceNoteCache::fileName(address));
    }

    ApiServer server;
    QTemporaryDir folder;
    platform::ui::MediaFetcher fetcher{QTemporaryDir().path()};
    VoiceNoteCache cache{fetcher, folder.path()};
};

TEST_F(VoiceNoteCacheTest, TwoBubblesOfOneNoteShareOneFetchWithTheBrowserAgent) {
    auto first = cache.prefetch(url("note.m4a"));
    // Asked for before the first is waited on, so it has to join the fetch under way instead of
    // starting another.
    auto second = cache.prefetch(url("note.m4a"));
    const auto a = tt::waitFor(std::move(first));
    const auto b = tt::waitFor(std::move(second));
    ASSERT_TRUE(a.has_value());
    EXPECT_EQ(a, b);
    EXPECT_EQ(*a, cached(url("note.m4a")));
    EXPECT_EQ(QFileInfo(*a).size(), 2048);
    const auto requests = server.requestsTo(MediaFiles::path(QStringLiteral("note.m4a")));
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].header("User-Agent"), QByteArray(kMediaUserAgent));
    EXPECT_FALSE(requests[0].authorization().has_value());
    // Known now: no second request.
    EXPECT_EQ(tt::waitFor(cache.prefetch(url("note.m4a"))), a);
    EXPECT_EQ(requestsFor("note.m4a"), 1);
}

TEST_F(VoiceNoteCacheTest, AnEmptyOrDeletedFileIsFetchedAgain) {
    const QString address = url("note.m4a");
    // A file with the right name but no content must not count as cached, so the prefetch below
    // still makes its one request.
    QFile empty(cached(address));
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    const auto path = tt::waitFor(cache.prefetch(address));
    ASSERT_TRUE(path.has_value());
    EXPECT_EQ(QFileInfo(*path).size(), 2048);
    EXPECT_EQ(requestsFor("note.m4a"), 1);
    // The cache has already returned this path once, so the next prefetch has to look at the disk
    // again and not rely on what it remembers.
    ASSERT_TRUE(QFile::remove(*path));
    EXPECT_EQ(tt::waitFor(cache.prefetch(address)), path);
    EXPECT_TRUE(QFileInfo::exists(*path));
    EXPECT_EQ(requestsFor("note.m4a"), 2);
}

TEST_F(VoiceNoteCacheTest, FailuresGiveNothingAndAreNotRemembered) {
    struct Case {
        const char* name;
        ServedMedia served;
    };
    // The two error responses carry a body, so the status has to decide. The third has the default
    // status and no body, so there the size decides.
    ServedMedia failing{QByteArray(10, 'b')};
    failing.status = 500;
    ServedMedia missing{QByteArray(10, 'c')};
    missing.status = 404;
    ServedMedia empty{QByteArray(), "audio/mp4"};
    const Case cases[] = {{"failing.m4a", failing}, {"missing.m4a", missing}, {"empty.m4a", empty}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.media().put(QString::fromLatin1(c.name), c.served);
        EXPECT_EQ(tt::waitFor(cache.prefetch(url(c.name))), std::nullopt);
        // An error body left under this name could be taken for the note by the next prefetch.
        EXPECT_FALSE(QFileInfo::exists(cached(url(c.name))));
        // Mended on the server: the next prefetch tries again and succeeds.
        server.media().put(QString::fromLatin1(c.name), {QByteArray(64, 'd'), "audio/mp4"});
        EXPECT_EQ(tt::waitFor(cache.prefetch(url(c.name))), cached(url(c.name)));
        // One failed and one successful request, which also shows that a prefetch does not retry
        // by itself.
        EXPECT_EQ(requestsFor(c.name), 2);
    }
    EXPECT_EQ(tt::waitFor(cache.prefetch(QString())), std::nullopt);
    // A file address is not turned into its local path, even when such a file exists.
    EXPECT_EQ(tt::waitFor(cache.prefetch(QStringLiteral("file:///etc/passwd"))), std::nullopt);
}

TEST(VoiceNoteCacheNames, KeepTheAudioExtensionOfThePath) {
    // The extension is taken from the path and put in lower case: a.MP3?sig=1 gives .mp3. The
    // query does not count, so q?f=a.mp3 has none and falls back to .m4a, as an unknown one such
    // as .exe does.
    const std::pair<const char*, const char*> cases[] = {
        {"https://x.org/a.MP3?sig=1", ".mp3"}, {"https://x.org/a.opus", ".opus"},
        {"https://x.org/a.ogg", ".ogg"},       {"https://x.org/a.wav", ".wav"},
        {"https://x.org/a.flac", ".flac"},     {"https://x.org/a.webm", ".webm"},
        {"https://x.org/a.aac", ".aac"},       {"https://x.org/a.exe", ".m4a"},
        {"https://x.org/a", ".m4a"},           {"https://x.org/q?f=a.mp3", ".m4a"},
    };
    for (const auto& [address, extension] : cases) {
        const QString name = VoiceNoteCache::fileName(QString::fromLatin1(address));
        EXPECT_TRUE(
            name.startsWith(QStringLiteral("voice_cache_") + mediaCacheKey(QString::fromLatin1(address))));
        EXPECT_TRUE(name.endsWith(QLatin1String(extension))) << address << " " << name.toStdString();
    }
    // A fixed value pins the key. If its derivation changed, files cached earlier would no longer
    // be found under their names.
    EXPECT_EQ(mediaCacheKey(QStringLiteral("abc")),
              QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
    // User info, query and fragment are dropped, and the path is reduced to its length: a.m4a has
    // 5 characters without the slash.
    EXPECT_EQ(loggableUrl(QStringLiteral("https://u:p@x.org/a.m4a?sig=secret#f")),
              QStringLiteral("https://x.org/<5 chars>"));
}

}  // namespace
}  // namespace tandrell::chat::screens
