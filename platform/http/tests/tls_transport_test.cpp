// HTTP/2 over TLS and the HTTP/1.1 fallback, against a local TLS server whose certificate comes
// from a test CA made for this run. Certificate verification stays on.
#include "platform/http/http_client.h"
#include "testing/support/wait_for.h"

#include <gtest/gtest.h>
#include <QDeadlineTimer>
#include <QProcess>
#include <QSslCertificate>
#include <QStandardPaths>
#include <QTemporaryDir>

using namespace platform::http;

namespace {

// Gives false alike for a program that cannot be started, one still running after 60 seconds, a
// crash and a non-zero exit code.
bool runTool(const QString& program, const QStringList& arguments, const QString& folder) {
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(program, arguments);
    return process.waitForFinished(60'000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

// Each test gets its own folder, CA, server certificate and server process. The process is
// declared after the folder and so is destroyed before it, which keeps the key files in place for
// as long as the server object exists.
class TlsTransportTest : public ::testing::Test {
protected:
    // The steps build on each other's files: the extension file and the CA must exist before the
    // server certificate is signed, and that certificate before the server starts. A failed ASSERT
    // leaves SetUp early and skips the test body, but GoogleTest still calls TearDown.
    void SetUp() override {
        const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
        const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
        ASSERT_FALSE(openssl.isEmpty()) << "openssl is needed for this test";
        ASSERT_FALSE(node.isEmpty()) << "node is needed for this test";
        const QString dir = folder.path();
        QFile ext(folder.filePath(QStringLiteral("server.ext")));
        ASSERT_TRUE(ext.open(QIODevice::WriteOnly));
        ext.write(
            "subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\n"
            "keyUsage=digitalSignature,keyEncipherment\nextendedKeyUsage=serverAuth\n");
        // Closing flushes the text to disk before openssl reads it by name.
        ext.close();
        ASSERT_TRUE(runTool(openssl,
                            {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key", "-out",
                             "ca.crt", "-days", "2", "-subj", "/CN=Tandrell Test CA"},
                            dir));
        ASSERT_TRUE(runTool(openssl,
                            {"req", "-newkey", "rsa:2048", "-nodes", "-keyout", "server.key", "-out",
                             "server.csr", "-subj", "/CN=127.0.0.1"},
                            dir));
        ASSERT_TRUE(runTool(openssl,
                            {"x509", "-req", "-in", "server.csr", "-CA", "ca.crt", "-CAkey", "ca.key",
                             "-CAcreateserial", "-out", "server.crt", "-days", "2", "-extfile", "server.ext"},
                            dir));

        server.start(node, {QStringLiteral(TANDRELL_TLS_SERVER_SCRIPT), folder.filePath("server.crt"),
                            folder.filePath("server.key")});
        ASSERT_TRUE(server.waitForStarted(30'000));
        // A wake-up may bring only part of a line, so the loop goes on until a whole line is there
        // or 30 seconds have passed in total.
        QDeadlineTimer deadline(30'000);
        while (!server.canReadLine() && !deadline.hasExpired()) {
            server.waitForReadyRead(1'000);
        }
        // With exceptions turned off, bad or missing output gives a discarded value instead of a
        // throw, and the next check then prints what the server wrote to its error stream.
        const Json ports = Json::parse(server.readLine().toStdString(), nullptr, false);
        ASSERT_TRUE(ports.is_object()) << server.readAllStandardError().toStdString();
        // A missing port reads as 0, which the checks below refuse.
        h2Port = ports.value("h2", 0);
        h1Port = ports.value("h1", 0);
        ASSERT_NE(h2Port, 0);
        ASSERT_NE(h1Port, 0);
    }

    void TearDown() override {
        if (server.state() != QProcess::NotRunning) {
            // The server is first asked to stop through the end of its standard input, and is
            // killed only if it still runs 10 seconds later.
            server.closeWriteChannel();
            if (!server.waitForFinished(10'000)) {
                server.kill();
                server.waitForFinished();
            }
        }
    }

    BaseOptions trusting() const {
        BaseOptions options;
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        // This replaces the default CA list, so a client with these options accepts chains to the
        // test CA alone.
        ssl.setCaCertificates(QSslCertificate::fromPath(folder.filePath(QStringLiteral("ca.crt"))));
        ssl.setPeerVerifyMode(QSslSocket::VerifyPeer);
        options.sslConfiguration = ssl;
        return options;
    }

    // A failed fetch reaches the caller as an exception, which the handshake test relies on.
    Response get(HttpClient& client, int port) {
        return tandrell::testkit::waitFor(client.fetch(
            client.newRequest(Method::Get, QStringLiteral("https://127.0.0.1:%1/hello").arg(port))));
    }

    QTemporaryDir folder;
    QProcess server;
    int h2Port = 0;
    int h1Port = 0;
};

TEST_F(TlsTransportTest, AgreesOnHttp2WhenTheServerOffersIt) {
    HttpClient client(trusting());
    const Response response = get(client, h2Port);
    EXPECT_TRUE(response.http2Used);
    EXPECT_EQ(response.data["data"]["protocol"], "2.0");
}

TEST_F(TlsTransportTest, FallsBackToHttp11WhenTheServerDoesNotAgree) {
    HttpClient client(trusting());
    const Response response = get(client, h1Port);
    EXPECT_FALSE(response.http2Used);
    EXPECT_EQ(response.data["data"]["protocol"], "1.1");
}

TEST_F(TlsTransportTest, UntrustedCertificateFailsTheHandshake) {
    // Default options do not know the test CA, so the same server that the first test accepts must
    // be refused here.
    HttpClient client(BaseOptions{});
    try {
        get(client, h2Port);
        ADD_FAILURE() << "an untrusted server was accepted";
    } catch (const HttpError& error) {
        EXPECT_EQ(error.kind(), ErrorKind::BadCertificate);
        // The cast gives null for a missing cause or one of another type, so the ASSERT has to
        // come before the category is read.
        const auto* cause = dynamic_cast<const TransportError*>(error.underlying().get());
        ASSERT_NE(cause, nullptr);
        EXPECT_EQ(cause->category(), TransportError::Category::Tls);
    }
}

}  // namespace
