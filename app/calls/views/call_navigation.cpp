/*
 * Opens the call page on top of the chats, so that the chats lie beneath it once it closes, and
 * looks up the router's path afresh before the push because the move to the chats may have changed
 * it.
 */
#include "calls/views/call_navigation.h"

#include "platform/ui/router.h"
#include "shell/routes/route_paths.h"

namespace tandrell::calls {

bool isAppShellRoot(const QString& path) {
    return path == shell::paths::chats;
}

std::optional<QString> currentRouterPath(const platform::ui::Router* router) {
    // A missing router and one that is not ready give the same answer, so callers need just one
    // fallback.
    if (router == nullptr || !router->isReady()) {
        return std::nullopt;
    }
    return router->currentPath();
}

QCoro::Task<void> navigateToInCallScreen(platform::ui::Router* router) {
    if (router == nullptr) {
        co_return;
    }
    // A router that cannot tell yet counts as the empty path.
    const QString path = currentRouterPath(router).value_or(QString());
    if (path == shell::paths::call) {
        co_return;
    }
    if (!isAppShellRoot(path)) {
        router->go(shell::paths::chats);
    }
    if (currentRouterPath(router).value_or(QString()) != shell::paths::call) {
        QCoro::Task<platform::ui::Router::Result> pushed = router->push(shell::paths::call);
        co_await pushed;
    }
}

}  // namespace tandrell::calls
