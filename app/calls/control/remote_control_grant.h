#pragma once

#include <QObject>
#include <QString>

#include <optional>
#include <string>

namespace tandrell::calls {

// The user's grant of remote control for one call, and the text-room user bound to drive it: the first
// sender of a command after the grant. Anyone else is refused while the grant stands.
class RemoteControlGrant : public QObject {
    Q_OBJECT
public:
    // Grants control for `callId`; no sender is bound yet.
    void grant(std::string callId);
    // Ends the grant at once; `revoked` when one stood.
    void clear();

    const std::optional<std::string>& callId() const { return callId_; }
    // The grant names the ongoing call.
    bool standsFor(const std::optional<std::string>& ongoingUuid) const;
    // Whether `from` may drive now: bound on first use, then only that user. Our own user name and the
    // application's ("app_") never drive.
    bool admit(const QString& from, const QString& ownUsername);
    // The same check without binding anyone.
    bool admits(const QString& from) const;

Q_SIGNALS:
    void revoked();

private:
    static bool isApplicationUser(const QString& from, const QString& ownUsername);

    std::optional<std::string> callId_;
    std::optional<QString> sender_;
};

}  // namespace tandrell::calls
