/*
 * Exercises the image loader against a real HTTP server on the loopback address: which URLs it
 * accepts, how a decoded picture is served again from the cache, and what an undecodable answer
 * leaves behind. Loads finish asynchronously, so the tests poll the status through waitUntil. The
 * cache is one shared instance, which is why the test that counts requests empties it first.
 */
#include "platform/ui/network_image.h"
#include "platform/ui/image_cache.h"
#include "router_test_support.h"

#include <gtest/gtest.h>
#include <QtCore/QBuffer>
#include <QtHttpServer/QHttpServer>
#include <QtNetwork/QTcpServer>

namespace platform::ui {
namespace {

// Encodes an 8 by 4 picture of a single colour in memory, so checking one pixel is enough to
// recognise it.
QByteArray pngOf(QColor colour) {
    QImage image(8, 4, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A small image server on the loopback address that counts its requests.
class ImageServer {
public:
    ImageServer() {
        // The handlers capture this, so the server object must stay where it was built while it
        // listens.
        server_.route("/red.png", [this] {
            ++requests;
            return QHttpServerResponse("image/png", pngOf(Qt::red));
        });
        server_.route("/text", [this] {
            ++requests;
            return QHttpServerResponse("text/plain", QByteArray("not an image"));
        });
        // Port 0 lets the system pick a free port; url() puts the returned number into each
        // address.
        port_ = server_.listen(QHostAddress::LocalHost, 0);
    }
    QUrl url(const QString& path) const {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(path));
    }
    int requests = 0;

private:
    QHttpServer server_;
    quint16 port_ = 0;
};

TEST(NetworkImageTest, OnlyHttpAndHttpsAreLoaded) {
    const std::pair<const char*, bool> cases[] = {
        {"http://example.test/a.png", true}, {"https://example.test/a.png", true},
        {"HTTPS://example.test/a", true},    {"file:///etc/passwd", false},
        {"ftp://example.test/a.png", false}, {"data:image/png;base64,AA", false},
        {"qrc:/assets/x.png", false},        {"/relative.png", false},
        {"http:///no-host", false},
    };
    for (const auto& [url, allowed] : cases) {
        EXPECT_EQ(NetworkImage::isAllowed(QUrl(url)), allowed) << url;
    }
    NetworkImage image;
    image.setUrl(QUrl("file:///etc/hostname"));
    // Read without waiting: a refused scheme has to fail inside setUrl itself.
    EXPECT_EQ(image.status(), NetworkImage::Status::failed);
    EXPECT_TRUE(image.image().isNull());
}

TEST(NetworkImageTest, DecodesOnceAndServesTheCacheAfterwards) {
    ImageServer server;
    ImageCache::instance().clear();
    NetworkImage first;
    first.setUrl(server.url("/red.png"));
    ASSERT_TRUE(testkit::waitUntil([&] { return first.status() == NetworkImage::Status::loaded; }));
    EXPECT_EQ(first.image().pixelColor(0, 0), QColor(Qt::red));
    NetworkImage second;
    second.setUrl(server.url("/red.png"));
    EXPECT_EQ(second.status(), NetworkImage::Status::loaded) << "from the cache at once";
    EXPECT_EQ(server.requests, 1);
}

TEST(NetworkImageTest, UndecodableAnswersFail) {
    ImageServer server;
    NetworkImage image;
    image.setUrl(server.url("/text"));
    ASSERT_TRUE(testkit::waitUntil([&] { return image.status() == NetworkImage::Status::failed; }));
    // The lookup uses the URL's text as its key; a failed answer must leave no entry under it.
    EXPECT_FALSE(ImageCache::instance().find(server.url("/text").toString()).has_value());
}

}  // namespace
}  // namespace platform::ui
