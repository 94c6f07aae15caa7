/*
 * Plays the desktop notification service on a bus connection of its own and records the calls a
 * client makes. Notify() puts an id into open_, and CloseNotification() and click() take it out;
 * the closing signal is sent only if the id was there. flushMessagesFrom() lets a test wait until
 * messages already sent have arrived.
 */
#include "notification_server_double.h"

#include <QtCore/QCoreApplication>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusPendingCall>

#include <qcoro/qcorodbuspendingcall.h>

#include <algorithm>

namespace tandrell::testkit {
namespace {

constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
// Reasons of NotificationClosed.
constexpr uint kDismissedByUser = 2;
constexpr uint kClosedByCall = 3;

}  // namespace

NotificationServerDouble::NotificationServerDouble(QObject* parent)
    : QObject(parent), connectionName_(QStringLiteral("notification-server-double-%1").arg(quintptr(this))) {}

NotificationServerDouble::~NotificationServerDouble() {
    QDBusConnection bus(connectionName_);
    if (bus.isConnected()) {
        bus.unregisterObject(QString::fromLatin1(kPath));
        bus.unregisterService(QString::fromLatin1(kService));
    }
    QDBusConnection::disconnectFromBus(connectionName_);
}

bool NotificationServerDouble::start(const QString& address) {
    QDBusConnection bus = QDBusConnection::connectToBus(address, connectionName_);
    // The object is registered before the service name, so a client that sees the name appear can
    // call it at once. The chain stops at the first step that fails.
    return bus.isConnected() &&
           bus.registerObject(
               QString::fromLatin1(kPath), this,
               QDBusConnection::ExportScriptableSlots | QDBusConnection::ExportScriptableSignals) &&
           bus.registerService(QString::fromLatin1(kService));
}

QString NotificationServerDouble::uniqueName() const {
    return QDBusConnection(connectionName_).baseService();
}

std::vector<uint> NotificationServerDouble::open() const {
    return open_;
}

QStringList NotificationServerDouble::GetCapabilities() {
    return capabilities;
}

uint NotificationServerDouble::Notify(const QString& appName, uint replacesId, const QString& appIcon,
                                      const QString& summary, const QString& body, const QStringList& actions,
                                      const QVariantMap& hints, int expireTimeout) {
    // An id is reused only while it is open. With 5 open, replacesId 5 gives 5 again and open_
    // stays as it is; after 5 is closed, the same call takes the next new id.
    const bool replacing = std::find(open_.begin(), open_.end(), replacesId) != open_.end();
    const uint id = replacing ? replacesId : nextId_++;
    if (!replacing) {
        open_.push_back(id);
    }
    notifications_.push_back(
        NotifyCall{appName, replacesId, appIcon, summary, body, actions, hints, expireTimeout, id});
    // Slots connected directly run before the caller receives its id.
    Q_EMIT notified(id);
    return id;
}

void NotificationServerDouble::CloseNotification(uint id) {
    // Recorded even when the id is not open: closing 5 twice leaves two entries but sends one
    // NotificationClosed.
    closed_.push_back(id);
    Q_EMIT closeRequested(id);
    if (std::erase(open_, id) > 0) {
        Q_EMIT NotificationClosed(id, kClosedByCall);
    }
}

QString NotificationServerDouble::GetServerInformation(QString& vendor, QString& version,
                                                       QString& specVersion) {
    // QtDBus sends non-const reference parameters as further results after the return value.
    vendor = QStringLiteral("tandrell tests");
    version = QStringLiteral("1");
    specVersion = QStringLiteral("1.2");
    return QStringLiteral("notification-server-double");
}

void NotificationServerDouble::click(uint id) {
    // The action goes out before the closing, so a client that forgets an id on closing still
    // knows it here. It is sent for an unknown id too.
    Q_EMIT ActionInvoked(id, QStringLiteral("default"));
    if (std::erase(open_, id) > 0) {
        Q_EMIT NotificationClosed(id, kDismissedByUser);
    }
}

QCoro::Task<void> flushMessagesFrom(QDBusConnection sender) {
    // The ping goes from `sender` over the bus to this process's session connection. The bus keeps
    // the order between two connections, so earlier messages from `sender` have arrived once the
    // answer is back.
    QDBusMessage ping =
        QDBusMessage::createMethodCall(QDBusConnection::sessionBus().baseService(), QStringLiteral("/"),
                                       QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping"));
    const QDBusPendingCall pending = sender.asyncCall(ping);
    co_await pending;
    // What arrived before the answer was queued before it too.
    QCoreApplication::processEvents();
}

}  // namespace tandrell::testkit
