/*
 * Shows, replaces and closes desktop notifications over D-Bus and turns clicks on them into calls
 * of the tap handler. A show waits for its turn in the chain, asks the server for its
 * capabilities, sends Notify and records the returned id under the caller's id; a cancel takes a
 * turn in the same chain and uses that record. Signals are matched against the same records, which
 * are dropped as soon as a different server answers. After each wait, show and cancel check the
 * lifetime token before they touch a member, because the object may be gone by then.
 */
#include "platform/system/freedesktop_notification_service.h"

#include <QtCore/QUrl>
#include <QtCore/QVariantMap>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusPendingCall>

#include <qcoro/qcorodbuspendingcall.h>

namespace platform::system {
namespace {

// Only the click on the notification itself; no buttons.
const QStringList kActions{QStringLiteral("default"), QString()};
constexpr int kServerDecidesExpiry = -1;

[[noreturn]] void fail(const QString& what) {
    throw NotificationError(what.toStdString());
}

}  // namespace

FreedesktopNotificationService::FreedesktopNotificationService(Options options)
    : options_(std::move(options)) {}

// Ending the lifetime first makes a show or cancel that resumes later see that the object is gone
// and return.
FreedesktopNotificationService::~FreedesktopNotificationService() {
    lifetime_.end();
}

// A name that no open connection has gives a disconnected one, which subscribe and call both check
// for.
QDBusConnection FreedesktopNotificationService::connection() const {
    return options_.connectionName.isEmpty() ? QDBusConnection::sessionBus()
                                             : QDBusConnection(options_.connectionName);
}

// Qt delivers only signals of the name's current owner; heldId checks the owner against the server we use.
void FreedesktopNotificationService::subscribe() {
    QDBusConnection bus = connection();
    // Called again by each show, so a bus that was missing during initialize is still picked up
    // later.
    if (subscribed_ || !bus.isConnected()) {
        return;
    }
    const QString service = QString::fromLatin1(kService);
    const QString path = QString::fromLatin1(kPath);
    const QString interface = QString::fromLatin1(kInterface);
    const bool actions = bus.connect(service, path, interface, QStringLiteral("ActionInvoked"), this,
                                     SLOT(onActionInvoked(QDBusMessage)));
    const bool closed = bus.connect(service, path, interface, QStringLiteral("NotificationClosed"), this,
                                    SLOT(onNotificationClosed(QDBusMessage)));
    subscribed_ = actions && closed;
}

// The arguments are taken by value because the coroutine still needs them after the caller's
// temporaries are gone; the error text uses the method name after the wait.
QCoro::Task<QDBusMessage> FreedesktopNotificationService::call(QString method, QList<QVariant> arguments) {
    QDBusConnection bus = connection();
    if (!bus.isConnected()) {
        fail(QStringLiteral("no D-Bus session bus: %1").arg(bus.lastError().message()));
    }
    QDBusMessage message = QDBusMessage::createMethodCall(
        QString::fromLatin1(kService), QString::fromLatin1(kPath), QString::fromLatin1(kInterface), method);
    message.setArguments(arguments);
    const QDBusPendingCall pending = bus.asyncCall(message, static_cast<int>(options_.callTimeout.count()));
    // Nothing of this object is touched after the wait.
    const QDBusMessage reply = co_await pending;
    // A timeout arrives here too, as an error message in place of a reply, and so ends in
    // NotificationError.
    if (reply.type() != QDBusMessage::ReplyMessage) {
        fail(QStringLiteral("no notification server answered %1: %2 %3")
                 .arg(method, reply.errorName(), reply.errorMessage()));
    }
    co_return reply;
}

// Hands back the whole message and not just the list, because show also needs the sender's unique
// bus name from it.
QCoro::Task<QDBusMessage> FreedesktopNotificationService::capabilities() {
    QCoro::Task<QDBusMessage> asking = call(QStringLiteral("GetCapabilities"), {});
    const QDBusMessage reply = co_await asking;
    co_return reply;
}

void FreedesktopNotificationService::answeredBy(const QString& server) {
    if (server != server_) {
        // Another server now: the ids we held belong to its predecessor.
        shown_.clear();
        server_ = server;
    }
}

QCoro::Task<void> FreedesktopNotificationService::initialize(NotificationIdentity identity,
                                                             TapHandler onTap) {
    // Stored before the first call that can throw, which is how they survive a failed initialize.
    identity_ = std::move(identity);
    onTap_ = std::move(onTap);
    subscribe();
    // The answer itself is not used; the question only proves that a server responds.
    QCoro::Task<QDBusMessage> asking = capabilities();
    co_await asking;
}

QCoro::Task<void> FreedesktopNotificationService::show(Notification notification) {
    auto alive = lifetime_.token();
    QCoro::Task<platform::async::SerialChain::Turn> waiting = chain_.take();
    // The turn is held until the coroutine ends, so the next show or cancel finds the record this
    // one leaves.
    const auto turn = co_await waiting;
    if (alive.gone("notification turn")) {
        co_return;
    }
    subscribe();
    QCoro::Task<QDBusMessage> asking = capabilities();
    const QDBusMessage offered = co_await asking;
    if (alive.gone("notification capabilities")) {
        co_return;
    }
    // Must come before the lookup below: an id given out by an earlier server could name an
    // unrelated notification on this one.
    answeredBy(offered.service());
    // A reply without arguments yields an empty list, so the body then goes out as plain text.
    const bool markup = offered.arguments().value(0).toStringList().contains(QStringLiteral("body-markup"));
    const auto held = shown_.find(notification.id);
    // 0 asks the server for a new notification. If our id 7 is held as server id 42, 42 is sent
    // and that notification is replaced.
    const uint replaces = held == shown_.end() ? 0u : held->second.serverId;
    QVariantMap hints;
    if (notification.imagePath) {
        hints.insert(QStringLiteral("image-path"), QUrl::fromLocalFile(*notification.imagePath).toString());
    }
    // Order and types must match the signature of Notify. The replaced id has to be a uint, as a
    // plain int would be sent as a different D-Bus type.
    const QList<QVariant> arguments{identity_.appName,
                                    QVariant::fromValue(replaces),
                                    QString(),
                                    notification.title,
                                    markup ? notification.body.toHtmlEscaped() : notification.body,
                                    kActions,
                                    hints,
                                    kServerDecidesExpiry};
    QCoro::Task<QDBusMessage> notifying = call(QStringLiteral("Notify"), arguments);
    const QDBusMessage reply = co_await notifying;
    if (alive.gone("Notify")) {
        co_return;
    }
    bool isId = false;
    const uint serverId = reply.arguments().value(0).toUInt(&isId);
    // toUInt also converts other types, so a string "7" would pass isId; the type check refuses
    // it.
    if (!isId || reply.arguments().value(0).userType() != QMetaType::UInt) {
        fail(QStringLiteral("the notification server gave no id"));
    }
    // Before the record is stored, since a change of server clears the map and would take the new
    // entry with it.
    answeredBy(reply.service());
    shown_[notification.id] = Shown{serverId, notification.payload};
}

QCoro::Task<void> FreedesktopNotificationService::cancel(int id) {
    auto alive = lifetime_.token();
    QCoro::Task<platform::async::SerialChain::Turn> waiting = chain_.take();
    const auto turn = co_await waiting;
    if (alive.gone("notification turn")) {
        co_return;
    }
    const auto held = shown_.find(id);
    if (held == shown_.end()) {
        co_return;
    }
    // Copied, because a NotificationClosed signal can erase the entry during the wait and leave
    // the iterator dangling.
    const uint serverId = held->second.serverId;
    QCoro::Task<QDBusMessage> closing =
        call(QStringLiteral("CloseNotification"), {QVariant::fromValue(serverId)});
    co_await closing;
    if (alive.gone("CloseNotification")) {
        co_return;
    }
    // Looked up afresh for the same reason. If the call throws, this is not reached and the record
    // stays.
    const auto closed = shown_.find(id);
    if (closed != shown_.end() && closed->second.serverId == serverId) {
        shown_.erase(closed);
    }
}

// Both signals carry the server's id as first argument, and the map is keyed by ours, so it is
// searched by value: with 7 held as 42, a signal for 42 gives 7. Until a server has answered a
// show, nothing matches.
std::optional<int> FreedesktopNotificationService::heldId(const QDBusMessage& signal) const {
    if (server_.isEmpty() || signal.service() != server_ || signal.arguments().isEmpty()) {
        return std::nullopt;
    }
    const QVariant first = signal.arguments().constFirst();
    if (first.userType() != QMetaType::UInt) {
        return std::nullopt;
    }
    const uint serverId = first.toUInt();
    for (const auto& [id, shown] : shown_) {
        if (shown.serverId == serverId) {
            return id;
        }
    }
    return std::nullopt;
}

void FreedesktopNotificationService::onActionInvoked(const QDBusMessage& message) {
    const std::optional<int> id = heldId(message);
    if (!id || message.arguments().value(1).toString() != kActions.constFirst() || !onTap_) {
        return;
    }
    // The lookup cannot fail, as heldId has just found the id. The record stays until
    // NotificationClosed removes it.
    onTap_(NotificationResponse{*id, std::nullopt, shown_.at(*id).payload});
}

void FreedesktopNotificationService::onNotificationClosed(const QDBusMessage& message) {
    if (const std::optional<int> id = heldId(message)) {
        // With the record gone, showing this id again sends 0 and creates a new notification.
        shown_.erase(*id);
    }
}

}  // namespace platform::system
