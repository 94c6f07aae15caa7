/*
 * Checks the path from a web address to something shown: which links may be opened or fetched, how
 * bytes are downloaded and cached, how images are decoded, and how a page becomes a link card. The
 * guard, naming, decoding and parsing tests call functions directly. The fixture tests run a local
 * API double and count the requests it receives, which shows what was shared, cached or refused
 * before being asked. Loader and preview tests build on the fixture's fetcher, so its limits and
 * errors apply to them as well.
 */
#include "platform/ui/image_cache.h"
#include "platform/ui/image_loader.h"
#include "platform/ui/link_guard.h"
#include "platform/ui/link_preview.h"
#include "platform/ui/media_fetcher.h"

#include "testing/api_server/api_server.h"
#include "testing/support/blank_png.h"
#include "testing/support/wait_for.h"

#include <QtCore/QBuffer>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

namespace platform::ui {
namespace {

using tandrell::testkit::ApiReply;
using tandrell::testkit::ApiServer;
using tandrell::testkit::MediaFiles;
using tandrell::testkit::ScriptedFailure;
using tandrell::testkit::ServedMedia;

TEST(LinkGuard, OpensOnlyWebAndMailLinks) {
    const std::pair<const char*, bool> cases[] = {{"https://example.org/a", true},
                                                  {"HTTP://example.org", true},
                                                  {"mailto:help@example.org", true},
                                                  {"mailto:", false},
                                                  {"javascript:alert(1)", false},
                                                  {"file:///etc/passwd", false},
                                                  {"ftp://example.org", false},
                                                  {"data:text/html,x", false},
                                                  {"http://", false},
                                                  {"tandrell://open", false}};
    for (const auto& [url, allowed] : cases)
        EXPECT_EQ(isOpenableLink(QUrl(QString::fromLatin1(url))), allowed) << url;
    EXPECT_FALSE(openLink(QUrl(QStringLiteral("file:///etc/passwd"))));
    EXPECT_TRUE(isFetchableUrl(QUrl(QStringLiteral("https://example.org/x.png"))));
    // Fetching is narrower than opening: a mail link may be opened but has nothing to download.
    EXPECT_FALSE(isFetchableUrl(QUrl(QStringLiteral("mailto:help@example.org"))));
}

TEST(LinkGuard, KnowsPrivateHosts) {
    const std::pair<const char*, bool> cases[] = {{"localhost", true},       {"api.localhost", true},
                                                  {"127.0.0.1", true},       {"127.8.0.1", true},
                                                  {"10.1.2.3", true},        {"172.16.0.1", true},
                                                  {"172.32.0.1", false},     {"192.168.1.1", true},
                                                  {"169.254.169.254", true}, {"100.64.0.1", true},
                                                  {"0.0.0.0", true},         {"::1", true},
                                                  {"[::1]", true},           {"fe80::1", true},
                                                  {"fd00::1", true},         {"::ffff:127.0.0.1", true},
                                                  {"8.8.8.8", false},        {"2001:4860::8888", false},
                                                  {"example.org", false}};
    for (const auto& [host, isPrivate] : cases)
        EXPECT_EQ(isPrivateHost(QString::fromLatin1(host)), isPrivate) << host;
}

TEST(MediaCacheNames, AreTheAddressHashWithASafeExtension) {
    const QString name =
        MediaFetcher::cacheName(QUrl(QStringLiteral("https://cdn.example.org/a/photo.JPG?size=2")));
    EXPECT_TRUE(name.endsWith(QStringLiteral(".jpg")));
    // The name is 64 characters of hash plus ".jpg": the extension is lowercased and taken from
    // the path, not from the query.
    EXPECT_EQ(name.size(), 64 + 4);
    const struct {
        const char* url;
    } unsafe[] = {{"https://x.org/../../etc/passwd"},
                  {"https://x.org/a.php%2F..%2Fb"},
                  {"https://x.org/file.averylongext"},
                  {"https://x.org/a."}};
    // When the extension is missing, too long or mixed with encoded slashes, it is dropped whole,
    // leaving the bare 64 characters. Nothing from the address can then add a path separator to
    // the file name.
    for (const auto& c : unsafe) {
        const QString n = MediaFetcher::cacheName(QUrl(QString::fromLatin1(c.url)));
        EXPECT_EQ(n.size(), 64) << c.url << " " << n.toStdString();
        EXPECT_FALSE(n.contains(u'/'));
    }
    EXPECT_NE(MediaFetcher::cacheName(QUrl(QStringLiteral("https://x.org/a"))),
              MediaFetcher::cacheName(QUrl(QStringLiteral("https://x.org/b"))));
}

// Encodes a plain image in memory, so decoding tests need no files on disk.
QByteArray png(QSize size) {
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::blue);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

TEST(DecodeImage, AtTheSizeShownWithinTheAllocationLimit) {
    const QByteArray large = png({800, 600});
    // An empty size asks for the picture at its own size.
    EXPECT_EQ(decodeImage(large, {})->size(), QSize(800, 600));
    // The result covers the requested box and keeps its proportions: the height drops from 600 to
    // 80, and the width becomes 800 × 80 / 600, about 107. One pixel of leeway allows for
    // rounding.
    const QSize covering = decodeImage(large, {80, 80})->size();
    EXPECT_EQ(covering.height(), 80);
    EXPECT_NEAR(covering.width(), 107, 1);
    EXPECT_EQ(decodeImage(large, {2000, 2000})->size(), QSize(800, 600)) << "never scaled up";
    // 4000 × 4000 × 4 bytes is past 32 MiB.
    EXPECT_FALSE(decodeImage(png({4000, 4000}), {}, 32));
    EXPECT_FALSE(decodeImage(QByteArray("not an image"), {}));
    // Half a PNG still has a readable header with its size, so this fails while decoding the
    // pixels, and no partial image is returned.
    EXPECT_FALSE(decodeImage(large.left(large.size() / 2), {}));
}

// Decoding time follows the size a picture declares, whatever size comes out: a header declaring far more
// pixels than are shown is refused before any decoding.
TEST(DecodeImage, RefusesDeclaredSizesFarBeyondWhatIsShown) {
    const QSize tile(100, 100);
    // The limit is on pixel count relative to the tile: 100 × 100 times the factor is 2,560,000
    // pixels, exactly 1600 × 1600. If the factor changes, this assertion stops the test before the
    // sizes below lose their meaning.
    ASSERT_EQ(kImageOversizeFactor * tile.width() * tile.height(), 1600 * 1600);
    EXPECT_TRUE(decodeImage(tandrell::testkit::blankPng({1600, 1600}), tile)) << "at the factor: decoded";
    // One more column gives 2,561,600 pixels, just over the limit.
    EXPECT_FALSE(decodeImage(tandrell::testkit::blankPng({1601, 1600}), tile));
    // A 400 × 268 box allows 27,443,200 pixels: 8000 × 8000 is 64 million and refused, while 4000
    // × 3000 is 12 million and decoded.
    EXPECT_FALSE(decodeImage(tandrell::testkit::blankPng({8000, 8000}), {400, 268}));
    EXPECT_TRUE(decodeImage(tandrell::testkit::blankPng({4000, 3000}), {400, 268})) << "a phone's photo";
}

// The API double with its file family, and a fetcher with its own cache folder.
class MediaFetchTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(server.start(), 0);
        ASSERT_TRUE(folder.isValid());
        // The image cache is shared by the whole process, so pictures left by an earlier test
        // could hide a request this one expects to count.
        ImageCache::instance().clear();
    }
    QUrl url(const QString& name) const { return QUrl(server.baseUrl() + MediaFiles::path(name)); }
    // The product's preview limits, but for the double's own port on the loopback.
    LinkPreviewLimits testLimits() const {
        LinkPreviewLimits limits;
        // The exception names one address and port, so it can be built only after the server has
        // started and its port is known.
        limits.reachablePrivateEndpoints = {{QHostAddress::LocalHost, server.port()}};
        return limits;
    }
    int requestsTo(const QString& name) const {
        return int(server.requestsTo(MediaFiles::path(name)).size());
    }

    ApiServer server;
    QTemporaryDir folder;
    // The fetcher's path comes from folder, so folder must stay declared above it. Members are
    // destroyed in reverse order, which also keeps the directory in place until the fetcher is
    // gone.
    MediaFetcher fetcher{folder.filePath(QStringLiteral("cache"))};
};

TEST_F(MediaFetchTest, FetchesPlainRequestsWithoutSessionOrCookies) {
    server.media().putImage(QStringLiteral("a.png"), {4, 4}, Qt::red);
    // The server sets a cookie; the next request must not send it back.
    server.script(
        MediaFiles::path(QStringLiteral("a.png")),
        ScriptedFailure{ApiReply{200, png({4, 4}), "image/png", {{"Set-Cookie", "sid=secret; Path=/"}}}});
    EXPECT_FALSE(tandrell::testkit::waitFor(fetcher.fetch(url(QStringLiteral("a.png")))).isEmpty());
    EXPECT_FALSE(tandrell::testkit::waitFor(fetcher.fetch(url(QStringLiteral("a.png")))).isEmpty());
    // The loop covers both fetches, including the second, made after the cookie was offered.
    for (const auto& request : server.requestsTo(MediaFiles::path(QStringLiteral("a.png")))) {
        EXPECT_FALSE(request.authorization());
        EXPECT_FALSE(request.header("Cookie"));
    }
    MediaFetchOptions browser;
    browser.userAgent = "Mozilla/5.0 (X11; Linux x86_64)";
    tandrell::testkit::waitFor(fetcher.fetch(url(QStringLiteral("a.png")), browser));
    // The last recorded request is the one with options; the agent text must arrive unchanged.
    EXPECT_EQ(server.requestsTo(MediaFiles::path(QStringLiteral("a.png"))).back().header("User-Agent"),
              browser.userAgent);
}

TEST_F(MediaFetchTest, RefusesWhatItMustNotFetch) {
    server.media().put(QStringLiteral("big.bin"), {QByteArray(4096, 'x')});
    server.media().put(QStringLiteral("gone.bin"), {QByteArray("x")});
    server.media().setStatus(QStringLiteral("gone.bin"), 500);
    // Builds a chain in which r0 leads to r1 and so on up to r7, which holds the content. The
    // start chosen sets the number of redirects: from r1 there are six, from r3 four.
    for (int i = 0; i < 7; ++i)
        server.media().putRedirect(QStringLiteral("r%1").arg(i),
                                   MediaFiles::path(QStringLiteral("r%1").arg(i + 1)));
    server.media().put(QStringLiteral("r7"), {QByteArray("end")});
    server.script(MediaFiles::path(QStringLiteral("slow.bin")), ScriptedFailure{std::nullopt, {}, true});

    MediaFetchOptions capped;
    capped.maximumBytes = 1024;
    MediaFetchOptions quick;
    quick.timeLimit = std::chrono::milliseconds(50);
    MediaFetchOptions noPrivate;
    noPrivate.allowPrivateHosts = false;
    // Each row is meant to fail for one reason of its own: big.bin, for example, is 4096 bytes
    // against a cap of 1024 in the first row, but in the private host row it comes without that
    // cap.
    const struct {
        const char* name;
        QUrl url;
        MediaFetchOptions options;
    } refused[] = {
        {"over the cap", url(QStringLiteral("big.bin")), capped},
        {"error status", url(QStringLiteral("gone.bin")), {}},
        {"missing", url(QStringLiteral("none.bin")), {}},
        {"six redirects", url(QStringLiteral("r1")), {}},
        {"stalled past the limit", url(QStringLiteral("slow.bin")), quick},
        {"a private host", url(QStringLiteral("big.bin")), noPrivate},
        {"not http", QUrl(QStringLiteral("file:///etc/hostname")), {}},
    };
    for (const auto& c : refused)
        EXPECT_THROW(tandrell::testkit::waitFor(fetcher.fetch(c.url, c.options)), MediaFetchError) << c.name;
    // These counts are taken before the fetch from r3 below, which asks for r6 and r7 itself and
    // would raise both.
    EXPECT_EQ(requestsTo(QStringLiteral("r6")), 1) << "the sixth redirect is not followed";
    EXPECT_EQ(requestsTo(QStringLiteral("r7")), 0);
    EXPECT_EQ(tandrell::testkit::waitFor(fetcher.fetch(url(QStringLiteral("r3")))), QByteArray("end"))
        << "four redirects are followed";
}

TEST_F(MediaFetchTest, CachesFilesOnceUnderSafeNames) {
    server.media().put(QStringLiteral("doc.pdf"), {QByteArray("%PDF-1.4 x"), "application/pdf"});
    const QString path = tandrell::testkit::waitFor(fetcher.fetchToCache(url(QStringLiteral("doc.pdf"))));
    EXPECT_EQ(QFileInfo(path).fileName(), MediaFetcher::cacheName(url(QStringLiteral("doc.pdf"))));
    EXPECT_TRUE(path.startsWith(folder.path()));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("%PDF-1.4 x"));
    // The folder holding the file must not be readable or writable by other users, nor readable by
    // the group, since downloaded files may be personal.
    EXPECT_EQ(QFileInfo(QFileInfo(path).absolutePath()).permissions() &
                  (QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup),
              0);
    // The second call finds the file and returns the same path, so the request count stays at 1.
    EXPECT_EQ(tandrell::testkit::waitFor(fetcher.fetchToCache(url(QStringLiteral("doc.pdf")))), path);
    EXPECT_EQ(requestsTo(QStringLiteral("doc.pdf")), 1);
    // A failed fetch leaves no file behind.
    server.media().put(QStringLiteral("cut.pdf"), {QByteArray(4096, 'x')});
    MediaFetchOptions capped;
    capped.maximumBytes = 100;
    // The 4096 bytes exceed the cap of 100. A file left under the cache name would be taken for a
    // finished download by the next call.
    EXPECT_THROW(tandrell::testkit::waitFor(fetcher.fetchToCache(url(QStringLiteral("cut.pdf")), capped)),
                 MediaFetchError);
    EXPECT_FALSE(QFileInfo::exists(fetcher.cachePath(url(QStringLiteral("cut.pdf")))));
}

TEST_F(MediaFetchTest, OverlappingLoadsOfOneAddressShareOneFetch) {
    server.media().putImage(QStringLiteral("p.png"), {300, 200}, Qt::green);
    server.media().put(QStringLiteral("half.png"), {png({300, 200}).left(60), "image/png"});
    ImageLoader loader(fetcher);
    // Both loads are created before either is awaited, so they overlap; one request has to serve
    // both.
    auto first = loader.load(url(QStringLiteral("p.png")), {30, 20});
    auto second = loader.load(url(QStringLiteral("p.png")), {30, 20});
    EXPECT_EQ(tandrell::testkit::waitFor(std::move(first)).size(), QSize(30, 20));
    EXPECT_EQ(tandrell::testkit::waitFor(std::move(second)).size(), QSize(30, 20));
    EXPECT_EQ(requestsTo(QStringLiteral("p.png")), 1);
    EXPECT_TRUE(loader.cached(url(QStringLiteral("p.png")), {30, 20}));
    // The first 60 bytes download without trouble but do not decode. The loader reports that with
    // the same error type as a failed download, so callers handle one kind of failure.
    EXPECT_THROW(tandrell::testkit::waitFor(loader.load(url(QStringLiteral("half.png")))), MediaFetchError);
}

TEST(LinkPreviewPage, ReadsOpenGraphAsPlainText) {
    const QByteArray html =
        "<html><head><title>Page &amp; title</title>"
        "<meta name='description' content='Fallback'>"
        "<META property=\"og:description\" content=\"&lt;b&gt;Bold&lt;/b&gt; &#x263A;\n  words\">"
        "<meta property=\"og:image\" content=\"/img/card.png\"></head></html>";
    // With no og:title the page title is used, while og:description wins over the plain
    // description. Entities are decoded into text, so the escaped b tags remain visible
    // characters, and the line break with its spaces shrinks to one space. The image path is
    // resolved against the page's address.
    const auto preview = parseLinkPreviewPage(html, QUrl(QStringLiteral("https://example.org/a/b")));
    EXPECT_EQ(preview.title, QStringLiteral("Page & title"));
    EXPECT_EQ(preview.description, QString::fromUtf8("<b>Bold</b> \u263A words"));
    EXPECT_EQ(preview.imageUrl, QUrl(QStringLiteral("https://example.org/img/card.png")));
    // A page without title, description or image yields an empty result rather than an error, and
    // hasCard() tells the two apart.
    EXPECT_FALSE(parseLinkPreviewPage("<html><body>nothing</body></html>", QUrl()).hasCard());
}

// A link card's image that declares far more pixels than the card shows is left out; the card keeps its text.
TEST_F(MediaFetchTest, APreviewImageDeclaringFarTooManyPixelsIsLeftOut) {
    server.media().put(QStringLiteral("og-huge.png"),
                       {tandrell::testkit::blankPng({8000, 8000}), "image/png"});
    server.media().putPage(QStringLiteral("page"), QStringLiteral("Big picture"), QStringLiteral("Words"),
                           MediaFiles::path(QStringLiteral("og-huge.png")));
    LinkPreviewFetcher previews(fetcher, testLimits());
    const auto card = tandrell::testkit::waitFor(previews.fetch(url(QStringLiteral("page"))));
    ASSERT_TRUE(card);
    EXPECT_EQ(card->title, QStringLiteral("Big picture"));
    // The picture was asked for once, so it is dropped after download, when its declared 64
    // million pixels are checked, and the card still arrives.
    EXPECT_EQ(requestsTo(QStringLiteral("og-huge.png")), 1);
    EXPECT_FALSE(card->imageSize.isValid());
    EXPECT_TRUE(card->image.isNull());
}

TEST_F(MediaFetchTest, PreviewsFollowTheirLimits) {
    server.media().putImage(QStringLiteral("og.png"), {120, 60}, Qt::yellow);
    server.media().putPage(QStringLiteral("page"), QStringLiteral("Help centre"), QStringLiteral("Answers"),
                           MediaFiles::path(QStringLiteral("og.png")));
    server.media().putPage(QStringLiteral("empty"), {}, {}, {});
    // The 600 KiB of spaces push the title beyond the 512 KiB a preview reads, so no card can come
    // from it.
    server.media().put(QStringLiteral("huge"),
                       {QByteArray(600 * 1024, ' ') + "<title>late</title>", "text/html"});
    LinkPreviewFetcher previews(fetcher, testLimits());
    const auto card = tandrell::testkit::waitFor(previews.fetch(url(QStringLiteral("page"))));
    ASSERT_TRUE(card);
    EXPECT_EQ(card->title, QStringLiteral("Help centre"));
    EXPECT_EQ(card->imageSize, QSize(120, 60));
    for (const auto& request : server.requestsTo(MediaFiles::path(QStringLiteral("page")))) {
        EXPECT_FALSE(request.authorization());
        EXPECT_FALSE(request.header("Cookie"));
    }
    EXPECT_FALSE(tandrell::testkit::waitFor(previews.fetch(url(QStringLiteral("empty")))));
    EXPECT_FALSE(tandrell::testkit::waitFor(previews.fetch(url(QStringLiteral("huge")))))
        << "pages stop at 512 KiB";
    // A missing page gives an empty result instead of an exception, unlike a direct fetch, so a
    // view can simply show no card.
    EXPECT_FALSE(tandrell::testkit::waitFor(previews.fetch(url(QStringLiteral("missing")))));
    // Outside tests the loopback host is refused before any request.
    LinkPreviewFetcher strict(fetcher);
    EXPECT_FALSE(tandrell::testkit::waitFor(strict.fetch(url(QStringLiteral("empty")))));
    // The single request came from the earlier fetcher with the test limits; the strict one added
    // none.
    EXPECT_EQ(requestsTo(QStringLiteral("empty")), 1);
}

}  // namespace
}  // namespace platform::ui
