#include "chat/screens/attachments/video_cache.h"

#include "chat/screens/attachments/tests/trickling_server.h"
#include "chat/screens/voice/media_request.h"
#include "testing/api_server/api_server.h"
#include "testing/support/wait_for.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>
#include <utility>
#include <vector>

namespace tandrell::chat::screens {
namespace {

namespace tt = tandrell::testkit;
using tt::MediaFiles;

TEST(VideoCacheExtensions, FollowTheContentTypeThenThePath) {
    const std::pair<const char*, const char*> types[] = {
        {"video/webm", ".webm"},        {"VIDEO/MP4; codecs=avc1", ".mp4"}, {"application/mp4", ".mp4"},
        {"video/x-m4v", ".mp4"},        {"video/quicktime", ".mov"},        {"video/x-msvideo", ".avi"},
        {" video/x-matroska ", ".mkv"},
    };
    for (const auto& [type, extension] : types)
        EXPECT_EQ(VideoCache::extensionFromMime(QString::fromLatin1(type)), QString::fromLatin1(extension))
            << type;
    for (const char* other : {"", "application/octet-stream", "text/html", "video/ogg"})
        EXPECT_EQ(VideoCache::extensionFromMime(QString::fromLatin1(other)), std::nullopt) << other;
    const std::pair<const char*, const char*> paths[] = {
        {"https://x.org/clip.WEBM", ".webm"}, {"https://x.org/clip.MOV", ".mov"},
        {"https://x.org/c.mkv?x=1", ".mkv"},  {"https://x.org/c.m4v", ".m4v"},
        {"https://x.org/c.avi", ".mp4"},      {"https://x.org/c", ".mp4"},
        {"not a url at all", ".mp4"},
    };
    for (const auto& [url, extension] : paths)
        EXPECT_EQ(VideoCache::extensionFromUrlPath(QString::fromLatin1(url)), QString::fromLatin1(extension))
            << url;
}

// Files in the cache folder whose names start with `prefix`, with their sizes.
std::vector<std::pair<QString, qint64>> filesStartingWith(const QString& folder, const QString& prefix) {
    std::vector<std::pair<QString, qint64>> found;
    for (const QFileInfo& file : QDir(folder).entryInfoList({prefix + u'*'}, QDir::Files | QDir::Hidden))
        found.emplace_back(file.fileName(), file.size());
    return found;
}

// The sizes of the files this process holds open in `folder`, named or not yet (a part may have no name
// until it is complete), as the system's list of the process's open files tells them.
std::vector<qint64> openFilesIn(const QString& folder) {
    std::vector<qint64> sizes;
    const QString prefix = QFileInfo(folder).canonicalFilePath() + u'/';
    for (const QFileInfo& link :
         QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::System | QDir::Files)) {
        if (link.symLinkTarget().startsWith(prefix))
            sizes.push_back(QFileInfo(link.absoluteFilePath()).size());
    }
    return sizes;
}

// Starts the download and puts its answer in `result` when it ends.
QCoro::Task<void> downloadInto(VideoCache& cache, QString url, VideoCache::Progress progress,
                               std::optional<std::optional<QString>>& result) {
    QCoro::Task<std::optional<QString>> task = cache.download(std::move(url), std::move(progress));
    result = co_await task;
}

// The body reaches the disk as it arrives: with a quarter sent and the rest held back, that quarter is in the
// part file already and the cache name does not exist yet; progress counts it against the announced length.
TEST(VideoCacheStreaming, TheBodyGoesToTheFileAsItArrives) {
    constexpr qsizetype kBody = 4 * 1024 * 1024;
    constexpr qsizetype kFirst = kBody / 4;
    testkit::TricklingServer server(QByteArray(kBody, 'v'), kFirst, "video/mp4");
    QTemporaryDir folder;
    platform::ui::MediaFetcher fetcher{folder.path()};
    VideoCache cache{fetcher, folder.path()};
    const QString url = server.url(QStringLiteral("long.mp4"));
    const QString name = QStringLiteral("video_cache_") + mediaCacheKey(url) + QStringLiteral(".mp4");
    std::vector<std::pair<qint64, qint64>> told;
    std::optional<std::optional<QString>> result;
    QCoro::Task<void> downloading = downloadInto(
        cache, url, [&told](qint64 received, qint64 total) { told.emplace_back(received, total); }, result);
    // The part holds what was sent (less the file's small write buffer) while the rest is held, once the
    // download has read all that was sent.
    EXPECT_TRUE(tt::waitUntil([&] {
        const auto open = openFilesIn(folder.path());
        return !told.empty() && told.back().first == kFirst && open.size() == 1 &&
               open.front() >= kFirst - 64 * 1024;
    })) << "nothing on disk while the body comes";
    EXPECT_FALSE(QFileInfo::exists(QDir(folder.path()).filePath(name))) << "named only once complete";
    ASSERT_FALSE(told.empty()) << "no progress while the body comes";
    EXPECT_EQ(told.back(), std::pair(qint64(kFirst), qint64(kBody)));
    EXPECT_FALSE(result.has_value());

    server.release();
    ASSERT_TRUE(tt::waitUntil([&] { return result.has_value(); }));
    ASSERT_TRUE(result->has_value());
    EXPECT_EQ(**result, QDir(folder.path()).filePath(name));
    EXPECT_EQ(QFileInfo(**result).size(), kBody);
    EXPECT_EQ(told.back(), std::pair(qint64(kBody), qint64(kBody)));
    EXPECT_EQ(filesStartingWith(folder.path(), name).size(), 1u) << "no part left beside it";
}

// The cap holds while the body streams, without an announced length too, and a body cut at the cap leaves
// no file and no part.
TEST(VideoCacheStreaming, TheCapHoldsWhileTheBodyStreams) {
    constexpr qsizetype kCap = 1024 * 1024;
    testkit::TricklingServer server(QByteArray(3 * kCap, 'v'), 3 * kCap, "video/mp4", false);
    // The cap cuts the body before its end. A server that closes at once as well makes the toolkit's HTTP
    // layer, on a busy machine, now and then send the request again on a new connection.
    server.closeAfterBody = false;
    server.release();
    QTemporaryDir folder;
    platform::ui::MediaFetcher fetcher{folder.path()};
    VideoCache cache{fetcher, folder.path()};
    cache.fetchOptions.maximumBytes = kCap;
    EXPECT_EQ(tt::waitFor(cache.download(server.url(QStringLiteral("big.mp4")))), std::nullopt);
    EXPECT_EQ(server.gets(), 1);
    EXPECT_TRUE(filesStartingWith(folder.path(), QStringLiteral("video_cache_")).empty());
}

class VideoCacheTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(server.start(), 0); }
    QString url(const char* name) const {
        return server.baseUrl() + MediaFiles::path(QString::fromLatin1(name));
    }
    std::vector<tt::RecordedRequest> requestsFor(const char* name) const {
        return server.requestsTo(MediaFiles::path(QString::fromLatin1(name)));
    }

    tt::ApiServer server;
    QTemporaryDir folder;
    platform::ui::MediaFetcher fetcher{folder.path()};
    VideoCache cache{fetcher, folder.path()};
};

TEST_F(VideoCacheTest, CachesOnceUnderTheTypeItWasServedWithAndPlaysOffline) {
    server.media().put(QStringLiteral("clip"), {QByteArray(3000, 'v'), "video/quicktime"});
    const auto path = tt::waitFor(cache.download(url("clip")));
    ASSERT_TRUE(path.has_value());
    EXPECT_TRUE(
        path->endsWith(QStringLiteral("video_cache_") + mediaCacheKey(url("clip")) + QStringLiteral(".mov")));
    EXPECT_EQ(QFileInfo(*path).size(), 3000);
    const auto requests = requestsFor("clip");
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "HEAD");
    EXPECT_EQ(requests[1].method, "GET");
    for (const auto& request : requests) EXPECT_EQ(request.header("User-Agent"), QByteArray(kMediaUserAgent));
    // A complete copy is used before any request.
    server.clearRequests();
    EXPECT_EQ(tt::waitFor(cache.download(url("clip"))), path);
    EXPECT_TRUE(requestsFor("clip").empty());
}

TEST_F(VideoCacheTest, AnEmptyCopyIsFetchedAgainAndFailuresLeaveNoEntry) {
    server.media().put(QStringLiteral("a.MOV"), {QByteArray(100, 'v')});
    const QString stale =
        QDir(folder.path())
            .filePath(QStringLiteral("video_cache_") + mediaCacheKey(url("a.MOV")) + QStringLiteral(".mov"));
    QFile empty(stale);
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    EXPECT_EQ(tt::waitFor(cache.download(url("a.MOV"))), stale);
    EXPECT_EQ(QFileInfo(stale).size(), 100);

    tt::ServedMedia missing{QByteArray("x")};
    missing.status = 404;
    server.media().put(QStringLiteral("gone.mp4"), missing);
    EXPECT_EQ(tt::waitFor(cache.download(url("gone.mp4"))), std::nullopt);
    EXPECT_TRUE(QDir(folder.path())
                    .entryList({QStringLiteral("video_cache_") + mediaCacheKey(url("gone.mp4")) + u'*'})
                    .isEmpty());
    EXPECT_EQ(tt::waitFor(cache.download(QStringLiteral("file:///etc/passwd"))), std::nullopt);
}

}  // namespace
}  // namespace tandrell::chat::screens
