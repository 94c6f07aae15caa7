#pragma once

#include <QtCore/QObject>
#include <QtCore/QStringList>
#include <QtCore/QVariantMap>
#include <QtDBus/QDBusConnection>

#include <qcoro/qcorotask.h>

#include <vector>

namespace tandrell::testkit {

// One Notify call as the server received it.
struct NotifyCall {
    QString appName;
    uint replacesId = 0;
    QString appIcon;
    QString summary;
    QString body;
    QStringList actions;
    QVariantMap hints;
    int expireTimeout = 0;
    uint id = 0;  // what the server answered
};

// A desktop notification server ("org.freedesktop.Notifications") on its own bus connection: records every
// call, answers with increasing ids (or the id to replace), and clicks a notification on request, as the
// real servers do (the "default" action, then the notification closes).
class NotificationServerDouble : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    explicit NotificationServerDouble(QObject* parent = nullptr);
    ~NotificationServerDouble() override;

    // Connects to the bus at `address` and takes the service name; false when either fails.
    bool start(const QString& address);
    // The double's own connection and its unique bus name.
    QDBusConnection connection() const { return QDBusConnection(connectionName_); }
    QString uniqueName() const;

    // The capabilities offered; "body-markup" makes clients send the body as markup.
    QStringList capabilities{QStringLiteral("body"), QStringLiteral("actions")};

    const std::vector<NotifyCall>& notifications() const { return notifications_; }
    const std::vector<uint>& closed() const { return closed_; }
    // The ids shown and not closed.
    std::vector<uint> open() const;

    // The user clicks the notification.
    void click(uint id);

Q_SIGNALS:
    // For the test, not on the bus.
    void notified(uint id);
    void closeRequested(uint id);

    // On the bus.
    Q_SCRIPTABLE void ActionInvoked(uint id, const QString& actionKey);
    Q_SCRIPTABLE void NotificationClosed(uint id, uint reason);

public Q_SLOTS:
    Q_SCRIPTABLE QStringList GetCapabilities();
    Q_SCRIPTABLE uint Notify(const QString& appName, uint replacesId, const QString& appIcon,
                             const QString& summary, const QString& body, const QStringList& actions,
                             const QVariantMap& hints, int expireTimeout);
    Q_SCRIPTABLE void CloseNotification(uint id);
    Q_SCRIPTABLE QString GetServerInformation(QString& vendor, QString& version, QString& specVersion);

private:
    QString connectionName_;
    uint nextId_ = 1;
    std::vector<NotifyCall> notifications_;
    std::vector<uint> closed_;
    std::vector<uint> open_;
};

// Resumes once every message `sender` sent before has been handled by this process's session-bus connection:
// one sender's messages arrive in order, and the answer to a ping comes after them.
QCoro::Task<void> flushMessagesFrom(QDBusConnection sender);

}  // namespace tandrell::testkit
