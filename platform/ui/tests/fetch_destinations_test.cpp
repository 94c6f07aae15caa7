// Where a link preview may go, in a network of the test's own (testing/support/private_network.h): a page
// server on an address that stands for the public internet, and listeners on the loopback that count every
// connection. Names resolve through the system's resolver from the test's own hosts file and name server.
// The previews run with the product's limits: no private address is allowed at all.

#include "platform/ui/image_cache.h"
#include "platform/ui/link_preview.h"
#include "platform/ui/media_fetcher.h"

#include "testing/support/private_network.h"
#include "testing/support/wait_for.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QTemporaryDir>
#include <QtHttpServer/QHttpServer>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>
#include <QtNetwork/QUdpSocket>

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <vector>

namespace platform::ui {
namespace {

using tandrell::testkit::PrivateNetwork;

// One port for every server: the public page server and the private listeners differ only by address, so a
// connection that went to a private address instead of the checked one is counted.
constexpr quint16 kPort = 8081;
const char* const kPublic = PrivateNetwork::kPublicAddress;

// Names the hosts file answers; "rebind-<n>.test" come from the name server below.
const std::vector<std::string> kHosts = {
    "127.0.0.1 localhost",     "::1 localhost",        std::string(kPublic) + " public.test",
    "127.0.0.1 intranet.test", "::1 intranet6.test",   std::string(kPublic) + " mixed.test",
    "127.0.0.1 mixed.test",    "10.1.2.3 office.test", "169.254.169.254 metadata.test",
};

QString page(const QString& title) {
    return QStringLiteral(
               "<html><head><title>%1</title><meta property=\"og:description\" content=\"%1 words\">"
               "</head></html>")
        .arg(title);
}

// Counts connections to the loopback at kPort, IPv4 and IPv6 (an IPv4 address mapped into IPv6 arrives at
// the IPv4 one), and answers each with a page that would make a card.
class PrivateListener {
public:
    PrivateListener() {
        for (const QHostAddress& address :
             {QHostAddress(QHostAddress::LocalHost), QHostAddress(QHostAddress::LocalHostIPv6)}) {
            auto server = std::make_unique<QTcpServer>();
            EXPECT_TRUE(server->listen(address, kPort)) << server->errorString().toStdString();
            QObject::connect(
                server.get(), &QTcpServer::newConnection, server.get(), [this, s = server.get()] {
                    while (QTcpSocket* socket = s->nextPendingConnection()) {
                        ++connections;
                        QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                            socket->readAll();
                            socket->write(
                                "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nConnection: close\r\n\r\n" +
                                page(QStringLiteral("Private page")).toUtf8());
                            socket->disconnectFromHost();
                        });
                        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                    }
                });
            servers_.push_back(std::move(server));
        }
    }
    int connections = 0;

private:
    std::vector<std::unique_ptr<QTcpServer>> servers_;
};

// Answers A questions for "rebind-<n>.test": a name's first answer is the public address, every later one the
// loopback's (each test asks a name of its own, since the process keeps answers); every other name does not
// exist. AAAA questions get no answer.
class NameServer {
public:
    NameServer() {
        EXPECT_TRUE(socket_.bind(QHostAddress::LocalHost, 53)) << socket_.errorString().toStdString();
        QObject::connect(&socket_, &QUdpSocket::readyRead, &socket_, [this] { answer(); });
    }
    int rebindQuestions = 0;

private:
    void answer() {
        while (socket_.hasPendingDatagrams()) {
            QHostAddress from;
            quint16 port = 0;
            QByteArray query(int(socket_.pendingDatagramSize()), '\0');
            socket_.readDatagram(query.data(), query.size(), &from, &port);
            if (query.size() < 12)
                continue;
            // The question: its labels, then type and class.
            qsizetype at = 12;
            QByteArray name;
            while (at < query.size() && query[at] != 0) {
                const int length = quint8(query[at]);
                name += (name.isEmpty() ? "" : ".") + query.mid(at + 1, length);
                at += length + 1;
            }
            const qsizetype questionEnd = at + 5;
            if (questionEnd > query.size())
                continue;
            const int type = (quint8(query[at + 1]) << 8) | quint8(query[at + 2]);
            const QByteArray lower = name.toLower();
            const bool known = lower.startsWith("rebind-") && lower.endsWith(".test");
            const bool answered = known && type == 1;
            QByteArray reply = query.left(2);
            reply += known ? QByteArray("\x81\x80", 2) : QByteArray("\x81\x83", 2);  // NXDOMAIN otherwise
            reply += QByteArray("\x00\x01", 2) + (answered ? QByteArray("\x00\x01", 2) : QByteArray(2, '\0'));
            reply += QByteArray(4, '\0');
            reply += query.mid(12, questionEnd - 12);
            if (answered) {
                ++rebindQuestions;
                const QHostAddress address(asked_[lower]++ == 0 ? QString::fromLatin1(kPublic)
                                                                : QStringLiteral("127.0.0.1"));
                const quint32 v4 = address.toIPv4Address();
                reply += QByteArray("\xc0\x0c\x00\x01\x00\x01\x00\x00\x00\x00\x00\x04", 12);
                for (int shift = 24; shift >= 0; shift -= 8) reply += char((v4 >> shift) & 0xff);
            }
            socket_.writeDatagram(reply, from, port);
        }
    }
    QUdpSocket socket_;
    std::map<QByteArray, int> asked_;  // A answers given, by name
};

class FetchDestinations : public ::testing::Test {
protected:
    void SetUp() override {
        ImageCache::instance().clear();
        server.route(QStringLiteral("/page"), [this](const QHttpServerRequest& request) {
            hosts.push_back(request.value("Host"));
            return QHttpServerResponse("text/html", page(QStringLiteral("Public page")).toUtf8());
        });
        server.route(QStringLiteral("/to/<arg>"), [this](int index) {
            ++redirectsServed;
            QHttpServerResponse response(QHttpServerResponder::StatusCode::Found);
            response.addHeader("Location", targets.at(std::size_t(index)).toUtf8());
            return response;
        });
        ASSERT_EQ(server.listen(QHostAddress(QString::fromLatin1(kPublic)), kPort), kPort);
    }
    std::optional<LinkPreview> preview(const QString& url) {
        return tandrell::testkit::waitFor(previews.fetch(QUrl(url)));
    }
    static QString publicUrl(const QString& path) {
        return QStringLiteral("http://public.test:%1%2").arg(kPort).arg(path);
    }

    QHttpServer server;
    PrivateListener listener;
    NameServer names;
    std::vector<QString> targets;
    int redirectsServed = 0;
    std::vector<QByteArray> hosts;  // the Host header of each page request
    QTemporaryDir folder;
    MediaFetcher fetcher{folder.path()};
    LinkPreviewFetcher previews{fetcher};  // the product's limits
};

TEST_F(FetchDestinations, APublicPageGivesItsCardWithItsNameAsTheHost) {
    const auto card = preview(publicUrl(QStringLiteral("/page")));
    ASSERT_TRUE(card);
    EXPECT_EQ(card->title, QStringLiteral("Public page"));
    ASSERT_EQ(hosts.size(), 1u);
    EXPECT_EQ(hosts.front(), QByteArray("public.test:8081")) << "the checked address is asked for the name";
    EXPECT_EQ(listener.connections, 0);
}

// A public page answering 302 to a private place: the target is checked before it is asked, every time.
TEST_F(FetchDestinations, ARedirectToAPrivatePlaceIsRefusedBeforeItIsAsked) {
    const char* const privateTargets[] = {
        "http://127.0.0.1:8081/x",     "http://[::1]:8081/x",          "http://[::ffff:127.0.0.1]:8081/x",
        "http://localhost:8081/x",     "http://localhost.:8081/x",     "http://LOCALHOST:8081/x",
        "http://intranet.test:8081/x", "http://intranet6.test:8081/x", "http://mixed.test:8081/x",
        "http://2130706433:8081/x",    "http://0x7f000001:8081/x",     "http://127.1:8081/x",
        "http://office.test:8081/x",   "http://metadata.test:8081/x",  "http://[::ffff:7f00:1]:8081/x",
    };
    for (const char* target : privateTargets) targets.emplace_back(QString::fromLatin1(target));
    targets.push_back(publicUrl(QStringLiteral("/page")));
    // Each case three times: a check that races the request would let one through.
    for (int round = 0; round < 3; ++round) {
        for (std::size_t i = 0; i + 1 < targets.size(); ++i) {
            SCOPED_TRACE(targets[i].toStdString());
            EXPECT_FALSE(preview(publicUrl(QStringLiteral("/to/%1").arg(i))));
        }
    }
    EXPECT_EQ(redirectsServed, 3 * int(targets.size() - 1)) << "each first hop was asked";
    // A redirect to a public page is followed.
    const auto card = preview(publicUrl(QStringLiteral("/to/%1").arg(targets.size() - 1)));
    ASSERT_TRUE(card);
    EXPECT_EQ(card->title, QStringLiteral("Public page"));
    EXPECT_EQ(listener.connections, 0) << "no request reached the private listener";
}

// Names are resolved first; any private address among the answers refuses the fetch.
TEST_F(FetchDestinations, NamesThatResolveToPrivateAddressesAreNotFetched) {
    for (const char* url :
         {"http://intranet.test:8081/page", "http://intranet6.test:8081/page", "http://mixed.test:8081/page",
          "http://localhost.:8081/page", "http://2130706433:8081/page", "http://office.test:8081/page",
          "http://nosuchname.test:8081/page"}) {
        SCOPED_TRACE(url);
        EXPECT_FALSE(preview(QString::fromLatin1(url)));
    }
    EXPECT_EQ(listener.connections, 0) << "no request reached the private listener";
    EXPECT_TRUE(hosts.empty()) << "mixed.test's public address was not asked either";
}

// The name server answers a name with a public address first and a private one after: the request goes to
// the address that was checked, never to what a second lookup says.
TEST_F(FetchDestinations, ANameThatRebindsReachesOnlyTheCheckedAddress) {
    static int round = 0;  // the process keeps a name's answers: a fresh name each time
    const QString name = QStringLiteral("rebind-%1.test").arg(++round);
    const auto card = preview(QStringLiteral("http://%1:%2/page").arg(name).arg(kPort));
    ASSERT_TRUE(card);
    EXPECT_EQ(card->title, QStringLiteral("Public page"));
    EXPECT_GE(names.rebindQuestions, 1);
    ASSERT_EQ(hosts.size(), 1u);
    EXPECT_EQ(hosts.front(), (name + QStringLiteral(":8081")).toLatin1());
    EXPECT_EQ(listener.connections, 0) << "no request reached the private listener";
}

}  // namespace
}  // namespace platform::ui

int main(int argc, char** argv) {
    try {
        tandrell::testkit::PrivateNetwork::enter(platform::ui::kHosts, "127.0.0.1");
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
