#pragma once

#include <QCoro/QCoroTask>
#include <QtCore/QString>

#include <optional>

namespace platform::ui {
class Router;
}  // namespace platform::ui

namespace tandrell::calls {

// True exactly for "/chats", the page the call view opens over.
bool isAppShellRoot(const QString& path);
// The full path of the router's current top page; none before it is set up or without a router.
std::optional<QString> currentRouterPath(const platform::ui::Router* router);
// Opens the call view over the chats: nothing on "/call"; otherwise "/chats" first unless there, then "/call"
// pushed. Completes when that page has closed, at once when nothing was opened.
QCoro::Task<void> navigateToInCallScreen(platform::ui::Router* router);

}  // namespace tandrell::calls
