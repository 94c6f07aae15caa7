#include "chat/screens/attachments/video_cache.h"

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
