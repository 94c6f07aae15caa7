#pragma once

#include "platform/async/lifetime.h"
#include "platform/async/serial_chain.h"
#include "platform/system/notification_service.h"

#include <QtCore/QObject>
#include <QtCore/QStringList>
#include <QtDBus/QDBusConnection>

#include <chrono>
#include <map>

class QDBusMessage;

namespace platform::system {

inline constexpr std::chrono::milliseconds kNotificationCallTimeout{10'000};

struct FreedesktopNotificationOptions {
    // The session bus when empty; otherwise the name of a connection made with QDBusConnection::connectToBus.
    QString connectionName;
    std::chrono::milliseconds callTimeout = kNotificationCallTimeout;
};

// Notifications through the desktop's notification server ("org.freedesktop.Notifications" on the session
// bus). Our ids map to the server's, and showing an id again replaces the server's notification. A click
// counts only as the "default" action of a notification we hold, signalled by the connection that answered
// our last Notify; its payload is the one we kept. The body is escaped when the server reads it as markup.
class FreedesktopNotificationService : public QObject, public NotificationService {
    Q_OBJECT
public:
    using Options = FreedesktopNotificationOptions;

    static constexpr const char* kService = "org.freedesktop.Notifications";
    static constexpr const char* kPath = "/org/freedesktop/Notifications";
    static constexpr const char* kInterface = "org.freedesktop.Notifications";

    explicit FreedesktopNotificationService(Options options = {});
    ~FreedesktopNotificationService() override;

    QCoro::Task<void> initialize(NotificationIdentity identity, TapHandler onTap) override;
    QCoro::Task<void> show(Notification notification) override;
    QCoro::Task<void> cancel(int id) override;

private Q_SLOTS:
    void onActionInvoked(const QDBusMessage& message);
    void onNotificationClosed(const QDBusMessage& message);

private:
    struct Shown {
        uint serverId = 0;
        QString payload;
    };

    QDBusConnection connection() const;
    void subscribe();
    QCoro::Task<QDBusMessage> call(QString method, QList<QVariant> arguments);
    // The server's answer, its capabilities the first argument.
    QCoro::Task<QDBusMessage> capabilities();
    void answeredBy(const QString& server);
    // Our id of the server's notification, when the signal comes from the server we talk to.
    std::optional<int> heldId(const QDBusMessage& signal) const;

    Options options_;
    NotificationIdentity identity_;
    TapHandler onTap_;
    bool subscribed_ = false;
    // The unique bus name of the server that answered us last.
    QString server_;
    std::map<int, Shown> shown_;
    // Shows and cancels one after another, so that a replacement always names the id shown last.
    platform::async::SerialChain chain_;
    platform::async::Lifetime lifetime_;
};

}  // namespace platform::system
