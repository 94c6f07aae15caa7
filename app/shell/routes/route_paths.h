#pragma once

#include <QString>

namespace tandrell::shell {

// Location paths of the application: every screen and state holder names a page through these, never through
// a string of its own.
namespace paths {
inline const QString root = QStringLiteral("/");
inline const QString resetPassword = QStringLiteral("/reset-password");
inline const QString login = QStringLiteral("/login");
inline const QString registration = QStringLiteral("/register");
inline const QString emailVerification = QStringLiteral("/email-verification");
inline const QString chats = QStringLiteral("/chats");
inline const QString settings = QStringLiteral("/settings");
inline const QString call = QStringLiteral("/call");
inline const QString developerOptions = QStringLiteral("/developer-options");
inline const QString conversation = QStringLiteral("/conversation");
}  // namespace paths

}  // namespace tandrell::shell
