#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>

#include <memory>
#include <utility>
#include <vector>

namespace tandrell::chat::screens::testkit {

// A media server on the loopback that answers every GET with the first `firstBytes` of its body and holds the
// rest until `release()`, so a test sees a transfer while it is going on. HEAD is answered at once.
class TricklingServer {
public:
    TricklingServer(QByteArray body, qsizetype firstBytes, QByteArray contentType, bool announceLength = true)
        : body_(std::move(body)),
          first_(firstBytes),
          type_(std::move(contentType)),
          announce_(announceLength) {
        server_.listen(QHostAddress::LocalHost);
        QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) serve(socket);
        });
    }
    QString url(const QString& path) const {
        return QStringLiteral("http://127.0.0.1:%1/%2").arg(server_.serverPort()).arg(path);
    }
    int gets() const { return gets_; }
    // Whether the server ends the connection once a released body is written.
    bool closeAfterBody = true;
    // Sends what is held and ends every transfer.
    void release() {
        released_ = true;
        for (const QPointer<QTcpSocket>& socket : held_) {
            if (!socket)
                continue;
            socket->write(body_.mid(first_));
            socket->disconnectFromHost();
        }
        held_.clear();
    }

private:
    void serve(QTcpSocket* socket) {
        auto request = std::make_shared<QByteArray>();
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, request] {
            *request += socket->readAll();
            if (!request->contains("\r\n\r\n"))
                return;
            const bool head = request->startsWith("HEAD ");
            QByteArray answer = "HTTP/1.1 200 OK\r\nContent-Type: " + type_ + "\r\nConnection: close\r\n";
            if (announce_)
                answer += "Content-Length: " + QByteArray::number(body_.size()) + "\r\n";
            answer += "\r\n";
            request->clear();
            if (head) {
                socket->write(answer);
                socket->disconnectFromHost();
                return;
            }
            ++gets_;
            socket->write(answer + body_.left(first_));
            if (released_) {
                socket->write(body_.mid(first_));
                if (closeAfterBody)
                    socket->disconnectFromHost();
                return;
            }
            held_.emplace_back(socket);
        });
    }

    QByteArray body_;
    qsizetype first_;
    QByteArray type_;
    bool announce_;
    bool released_ = false;
    int gets_ = 0;
    QTcpServer server_;
    std::vector<QPointer<QTcpSocket>> held_;
};

}  // namespace tandrell::chat::screens::testkit
