#pragma once

#include "platform/ui/router.h"
#include "testing/support/wait_for.h"

#include <QtCore/QCoreApplication>

#include <functional>
#include <memory>

namespace platform::ui::testkit {

// A table shaped like the application's: a splash page, a signed-out and a signed-in frame, and a
// full-window page outside both.
inline RouteTable sampleTable() {
    RouteTable table;
    table.addShell({QStringLiteral("signedOut"), QString(), {}});
    table.addShell({QStringLiteral("signedIn"), QString(), {}});
    table.addRoute({QStringLiteral("/"), QStringLiteral("root"), QString(), Transition::none, {}});
    table.addRoute({QStringLiteral("/login"),
                    QStringLiteral("Login"),
                    QStringLiteral("signedOut"),
                    Transition::slide,
                    {}});
    table.addRoute({QStringLiteral("/register"),
                    QStringLiteral("Register"),
                    QStringLiteral("signedOut"),
                    Transition::slide,
                    {}});
    table.addRoute({QStringLiteral("/chats"),
                    QStringLiteral("chats"),
                    QStringLiteral("signedIn"),
                    Transition::none,
                    {}});
    table.addRoute({QStringLiteral("/settings"),
                    QStringLiteral("Settings"),
                    QStringLiteral("signedIn"),
                    Transition::slide,
                    {}});
    table.addRoute(
        {QStringLiteral("/conversation"), QStringLiteral("conversation"), QString(), Transition::slide, {}});
    return table;
}

// The outcome of an awaited navigation, filled when it completes.
struct Outcome {
    bool done = false;
    Router::Result value;
};

inline QCoro::Task<void> captureInto(QCoro::Task<Router::Result> task, std::shared_ptr<Outcome> outcome) {
    Router::Result value = co_await task;
    outcome->value = std::move(value);
    outcome->done = true;
}

inline std::shared_ptr<Outcome> capture(QCoro::Task<Router::Result> task) {
    auto outcome = std::make_shared<Outcome>();
    captureInto(std::move(task), outcome);
    return outcome;
}

// The shared wait, with pages the router dropped (deleteLater) deleted on each pass as the main loop would.
inline bool waitUntil(const std::function<bool()>& done, int deadlineMs = 5000) {
    return tandrell::testkit::waitUntil(
        [&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return done();
        },
        deadlineMs);
}

}  // namespace platform::ui::testkit
