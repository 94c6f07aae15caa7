#pragma once

// Windows only.

#include "platform/system/notification_service.h"

#include <QtCore/QObject>

#include <memory>

namespace platform::system {

// Toasts through the Windows notification platform, filed under the identity's application user model id.
// Each toast carries the tag of its id, so showing an id again replaces its toast and cancelling removes it
// from the notification history. An unpackaged install registers the id for the user with the activation
// GUID as its activator, so that a click reaches the running process (or starts one). Clicks arrive on the
// service's thread; the payload travels as the toast's launch arguments.
class WindowsToastService : public QObject, public NotificationService {
    Q_OBJECT
public:
    WindowsToastService();
    ~WindowsToastService() override;

    QCoro::Task<void> initialize(NotificationIdentity identity, TapHandler onTap) override;
    QCoro::Task<void> show(Notification notification) override;
    QCoro::Task<void> cancel(int id) override;

private:
    struct Platform;

    void connectPlatform();
    void activated(const QString& arguments);

    NotificationIdentity identity_;
    TapHandler onTap_;
    std::unique_ptr<Platform> platform_;
};

}  // namespace platform::system
