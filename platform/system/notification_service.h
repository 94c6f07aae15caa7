#pragma once

#include <QtCore/QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <stdexcept>

namespace platform::system {

// The desktop's notifications cannot be shown or removed: no notification server, or it refused.
class NotificationError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Who the notifications come from, as the platform shows and activates them.
struct NotificationIdentity {
    QString appName;
    QString appUserModelId;  // Windows: the id the toasts are filed under
    QString activationGuid;  // Windows: the activator registered for unpackaged installs
};

// One notification. Showing one with the id of a notification still shown replaces it.
struct Notification {
    int id = 0;
    QString title;
    QString body;
    // Handed back untouched when the user clicks the notification.
    QString payload;
    // A picture file shown with the notification; none shows none.
    std::optional<QString> imagePath;
};

// A click on a notification: its id, the action chosen (none for a click on the notification itself) and
// the payload it was shown with.
struct NotificationResponse {
    int id = 0;
    std::optional<QString> actionId;
    std::optional<QString> payload;
};

// The platform's local-notification service. Every call and every tap happens on the thread that owns the
// service (the application's event loop).
class NotificationService {
public:
    using TapHandler = std::function<void(const NotificationResponse&)>;

    virtual ~NotificationService() = default;

    // Takes the identity and the tap handler. Fails with NotificationError when no notification server can be
    // reached; the identity and the handler are kept all the same, so later calls try the server again.
    virtual QCoro::Task<void> initialize(NotificationIdentity identity, TapHandler onTap) = 0;
    // Fails with NotificationError when the notification cannot be shown.
    virtual QCoro::Task<void> show(Notification notification) = 0;
    // Removes the notification with this id; nothing when none is shown.
    virtual QCoro::Task<void> cancel(int id) = 0;
};

}  // namespace platform::system
