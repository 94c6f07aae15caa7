#pragma once

#include "platform/ui/navigator_key.h"
#include "platform/ui/route_table.h"

#include <QtCore/QObject>
#include <QtCore/QPromise>
#include <QtCore/QVariant>
#include <QtGui/QColor>

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace platform::ui {

class Router;

class UnknownRouteError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// One live frame of the stack. Pages that share an instance sit in the same frame object.
struct ShellInstance {
    QString id;
    std::uint64_t serial = 0;
};
using ShellPtr = std::shared_ptr<const ShellInstance>;

// What a dialog's content uses to close its own route.
class DialogHandle {
public:
    DialogHandle(Router* router, std::uint64_t key) : router_(router), key_(key) {}
    // Closes the dialog with `result`; does nothing once it is closed.
    void close(std::optional<QVariant> result = std::nullopt) const;
    std::uint64_t key() const { return key_; }

private:
    Router* router_;
    std::uint64_t key_;
};

struct DialogOptions {
    bool dismissible = true;  // a tap on the barrier or Escape closes it without a result
    int width = 0;            // 0: the content's own width
    int cornerRadius = 16;
    QColor background;  // invalid: the palette's base colour
    // The card covers the whole window, as a page would: it sits in the root stack in its place,
    // hides the routes below it while keeping them, and a page pushed later covers it in turn.
    bool fullWindow = false;
    // The card fills the window over its barrier, above every route and dialog below it, which stay up.
    bool coverWindow = false;
    QColor barrier;  // invalid: DialogOverlay::kBarrierColor
};
using DialogFactory = std::function<QWidget*(const DialogHandle&)>;

enum class EntryKind { page, dialog };

// One route of the root navigator's stack.
struct RouteEntry {
    std::uint64_t key = 0;  // stays with the page while it is on the stack
    EntryKind kind = EntryKind::page;
    QString path;
    QVariant extra;
    const RouteDefinition* route = nullptr;  // none for dialogs
    std::vector<ShellPtr> shells;            // the page's frames, outermost nested first
    DialogFactory dialog;
    DialogOptions dialogOptions;
};

// The router: a stack of routes over a route table with nested frames. Navigation is by path.
// `go` rebuilds the stack for a path and keeps every frame instance that stays; `push` adds a page
// (inside the top page's frame when the new page belongs to it) and completes when that page is
// removed, whichever way; dialogs are routes of the root navigator too.
class Router : public QObject {
    Q_OBJECT
public:
    using Result = std::optional<QVariant>;

    Router(RouteTable table, std::shared_ptr<NavigatorKey> key, QString initialLocation = QStringLiteral("/"),
           QObject* parent = nullptr);
    ~Router() override;

    // Goes to the initial location once; the view calls it when it is shown.
    void start();
    bool isReady() const { return !stack_.empty(); }

    void go(const QString& path, const QVariant& extra = {});
    QCoro::Task<Result> push(const QString& path, const QVariant& extra = {});
    QCoro::Task<Result> replace(const QString& path, const QVariant& extra = {});
    QCoro::Task<Result> showDialog(DialogFactory content, DialogOptions options = {});
    // Removes the top route with `result`; false when only one route is left.
    bool pop(Result result = std::nullopt);
    bool canPop() const { return stack_.size() > 1; }
    // Removes every route above the first one, dialogs included.
    void popUntilFirst();
    // Removes the route with `key` wherever it stands.
    bool close(std::uint64_t key, Result result = std::nullopt);

    // The full path of the topmost page, none before the router is ready.
    std::optional<QString> currentPath() const;
    const std::vector<RouteEntry>& stack() const { return stack_; }
    const RouteTable& table() const { return table_; }
    const std::shared_ptr<NavigatorKey>& navigatorKey() const { return key_; }

    // The router of the view that holds `context`, none outside a router view.
    static Router* of(const QWidget* context);

Q_SIGNALS:
    void stackChanged();
    // `go` kept the page at the bottom (the same location) and gave it new extra data; the page learns it
    // here.
    void pageKept(std::uint64_t key, const QVariant& extra);

private:
    using Promise = QPromise<Result>;

    const RouteDefinition& resolve(const QString& path) const;
    RouteEntry makePage(const RouteDefinition& route, const QString& path, const QVariant& extra,
                        const std::vector<ShellPtr>& frames);
    std::vector<ShellPtr> framesFor(const RouteDefinition& route, const std::vector<ShellPtr>& reusable);
    QCoro::Task<Result> waitFor(std::uint64_t key);
    void complete(std::uint64_t key, Result result);
    void completeAll(const std::vector<RouteEntry>& removed);

    RouteTable table_;
    std::shared_ptr<NavigatorKey> key_;
    QString initialLocation_;
    std::vector<RouteEntry> stack_;
    std::map<std::uint64_t, std::shared_ptr<Promise>> pending_;
    std::uint64_t nextKey_ = 1;
    std::uint64_t nextShell_ = 1;
};

}  // namespace platform::ui
