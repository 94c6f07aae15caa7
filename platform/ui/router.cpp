/*
 * Keeps the stack of pages and dialogs and a promise for the result of each entry. A navigation
 * call changes the stack, completes the promises of removed entries and then emits stackChanged;
 * push, replace and showDialog also return a task that waits on the new entry's promise. stack_
 * and pending_ are tied by keys taken from a rising counter, so code that takes an entry off the
 * stack for good must also complete its key, or its waiter hangs.
 */
#include "platform/ui/router.h"

#include <QtCore/QFuture>

#include <qcoro/qcorofuture.h>

#include <algorithm>

namespace platform::ui {

// A key already off the stack is not found, so repeated calls do nothing. The router is held as a
// plain pointer and has to outlive the use of the handle.
void DialogHandle::close(std::optional<QVariant> result) const {
    if (router_ != nullptr) {
        router_->close(key_, std::move(result));
    }
}

Router::Router(RouteTable table, std::shared_ptr<NavigatorKey> key, QString initialLocation, QObject* parent)
    : QObject(parent),
      table_(std::move(table)),
      key_(key ? std::move(key) : std::make_shared<NavigatorKey>()),
      initialLocation_(std::move(initialLocation)) {}

Router::~Router() {
    // Every waiting push learns that its page is gone.
    const std::vector<RouteEntry> removed = std::move(stack_);
    stack_.clear();
    completeAll(removed);
}

void Router::start() {
    if (!isReady()) {
        go(initialLocation_);
    }
}

// The reference points into table_, which the router does not change after construction, so
// entries can keep a pointer to it.
const RouteDefinition& Router::resolve(const QString& path) const {
    const RouteDefinition* route = table_.route(path);
    if (route == nullptr) {
        throw UnknownRouteError("No route for " + path.toStdString());
    }
    return *route;
}

// Reuses frames from the outside in and stops at the first mismatch, since an inner instance
// belongs to the one around it. With a, b, c live, the chain a, b, d keeps a and b and makes a new
// d; with x, b live, the chain a, b makes both anew.
std::vector<ShellPtr> Router::framesFor(const RouteDefinition& route, const std::vector<ShellPtr>& reusable) {
    const std::vector<QString> chain = table_.shellChain(route);
    std::vector<ShellPtr> frames;
    bool reusing = true;
    for (std::size_t level = 0; level < chain.size(); ++level) {
        reusing = reusing && level < reusable.size() && reusable[level]->id == chain[level];
        if (reusing) {
            frames.push_back(reusable[level]);
        } else {
            frames.push_back(
                std::make_shared<const ShellInstance>(ShellInstance{chain[level], nextShell_++}));
        }
    }
    return frames;
}

RouteEntry Router::makePage(const RouteDefinition& route, const QString& path, const QVariant& extra,
                            const std::vector<ShellPtr>& frames) {
    RouteEntry entry;
    entry.key = nextKey_++;
    entry.kind = EntryKind::page;
    entry.path = path;
    entry.extra = extra;
    entry.route = &route;
    entry.shells = frames;
    // Registered and started before the entry reaches the stack, so that waitFor and complete can
    // find it by key from then on.
    pending_.emplace(entry.key, std::make_shared<Promise>());
    pending_[entry.key]->start();
    return entry;
}

void Router::go(const QString& path, const QVariant& extra) {
    const RouteDefinition& route = resolve(path);
    // An unknown path or frame throws here or above, before the stack is touched.
    const std::vector<QString> chain = table_.shellChain(route);
    std::vector<ShellPtr> reusable;
    for (const RouteEntry& entry : stack_) {
        if (entry.kind == EntryKind::page && !entry.shells.empty() && !chain.empty() &&
            entry.shells.front()->id == chain.front()) {
            reusable = entry.shells;
            break;
        }
    }
    const std::vector<ShellPtr> frames = framesFor(route, reusable);
    std::vector<RouteEntry> removed = std::move(stack_);
    stack_.clear();
    // The same location at the bottom keeps its page.
    bool keptPage = false;
    // Frames compare by pointer, so they must be the very same instances. The extra value is not
    // compared, only replaced.
    if (!removed.empty() && removed.front().kind == EntryKind::page && removed.front().path == path &&
        removed.front().shells == frames) {
        RouteEntry kept = std::move(removed.front());
        removed.erase(removed.begin());
        kept.extra = extra;
        stack_.push_back(std::move(kept));
        keptPage = true;
    } else {
        stack_.push_back(makePage(route, path, extra, frames));
    }
    // Copied now, as a slot of stackChanged may alter the stack.
    const std::uint64_t bottomKey = stack_.front().key;
    completeAll(removed);
    Q_EMIT stackChanged();
    if (keptPage) {
        Q_EMIT pageKept(bottomKey, extra);
    }
}

// Not a coroutine itself: an unknown path throws straight at the caller, and the page is put on
// the stack before the task is returned.
QCoro::Task<Router::Result> Router::push(const QString& path, const QVariant& extra) {
    const RouteDefinition& route = resolve(path);
    const std::vector<QString> chain = table_.shellChain(route);
    std::vector<ShellPtr> reusable;
    if (!stack_.empty() && stack_.back().kind == EntryKind::page) {
        std::vector<QString> topChain;
        for (const ShellPtr& shell : stack_.back().shells) {
            topChain.push_back(shell->id);
        }
        // All levels have to match, unlike in go and replace: with a, b on top, a page in a, c
        // gets a new a as well.
        if (topChain == chain) {
            reusable = stack_.back().shells;  // a page of the same frame goes inside it
        }
    }
    const std::vector<ShellPtr> frames = framesFor(route, reusable);
    stack_.push_back(makePage(route, path, extra, frames));
    const std::uint64_t key = stack_.back().key;
    Q_EMIT stackChanged();
    return waitFor(key);
}

QCoro::Task<Router::Result> Router::replace(const QString& path, const QVariant& extra) {
    const RouteDefinition& route = resolve(path);
    if (stack_.empty()) {
        go(path, extra);
        return waitFor(stack_.back().key);
    }
    RouteEntry old = std::move(stack_.back());
    stack_.pop_back();
    std::vector<ShellPtr> reusable;
    if (old.kind == EntryKind::page) {
        reusable = old.shells;
    }
    const std::vector<ShellPtr> frames = framesFor(route, reusable);
    stack_.push_back(makePage(route, path, extra, frames));
    const std::uint64_t key = stack_.back().key;
    // Whoever waits on the replaced entry gets an empty result, not that of the new page.
    complete(old.key, std::nullopt);
    Q_EMIT stackChanged();
    return waitFor(key);
}

// A dialog has no path, route or frames; it shares the key and promise handling with pages.
QCoro::Task<Router::Result> Router::showDialog(DialogFactory content, DialogOptions options) {
    RouteEntry entry;
    entry.key = nextKey_++;
    entry.kind = EntryKind::dialog;
    entry.dialog = std::move(content);
    entry.dialogOptions = options;
    pending_.emplace(entry.key, std::make_shared<Promise>());
    pending_[entry.key]->start();
    const std::uint64_t key = entry.key;
    stack_.push_back(std::move(entry));
    Q_EMIT stackChanged();
    return waitFor(key);
}

bool Router::pop(Result result) {
    if (!canPop()) {
        return false;
    }
    const std::uint64_t key = stack_.back().key;
    stack_.pop_back();
    complete(key, std::move(result));
    Q_EMIT stackChanged();
    return true;
}

void Router::popUntilFirst() {
    if (!canPop()) {
        return;
    }
    std::vector<RouteEntry> removed(std::make_move_iterator(stack_.begin() + 1),
                                    std::make_move_iterator(stack_.end()));
    stack_.erase(stack_.begin() + 1, stack_.end());
    std::reverse(removed.begin(), removed.end());  // the topmost learns first, as if popped in turn
    completeAll(removed);
    Q_EMIT stackChanged();
}

bool Router::close(std::uint64_t key, Result result) {
    const auto found = std::find_if(stack_.begin(), stack_.end(),
                                    [key](const RouteEntry& entry) { return entry.key == key; });
    // Unlike pop, this can take an entry from the middle, but the last remaining one stays.
    if (found == stack_.end() || stack_.size() == 1) {
        return false;
    }
    stack_.erase(found);
    complete(key, std::move(result));
    Q_EMIT stackChanged();
    return true;
}

std::optional<QString> Router::currentPath() const {
    // Dialogs are passed over: with a dialog above the page "/" the answer is still "/".
    for (auto entry = stack_.rbegin(); entry != stack_.rend(); ++entry) {
        if (entry->kind == EntryKind::page) {
            return entry->path;
        }
    }
    return std::nullopt;
}

// A QCoro task starts running at once, so the promise is looked up before the caller gets the task
// back.
QCoro::Task<Router::Result> Router::waitFor(std::uint64_t key) {
    const auto found = pending_.find(key);
    if (found == pending_.end()) {
        co_return std::nullopt;
    }
    // The promise stays alive in this frame even after the router has let it go.
    const std::shared_ptr<Promise> promise = found->second;
    QFuture<Result> future = promise->future();
    // Nothing of the router is used after this wait, because the router's destructor is one of the
    // places that completes the promise.
    const Result result = co_await future;
    co_return result;
}

void Router::complete(std::uint64_t key, Result result) {
    const auto found = pending_.find(key);
    if (found == pending_.end()) {
        return;
    }
    const std::shared_ptr<Promise> promise = found->second;
    // Erased before the result is delivered, so a second call for the same key finds nothing and a
    // promise is completed only once.
    pending_.erase(found);
    promise->addResult(std::move(result));
    promise->finish();
}

void Router::completeAll(const std::vector<RouteEntry>& removed) {
    for (const RouteEntry& entry : removed) {
        complete(entry.key, std::nullopt);
    }
}

}  // namespace platform::ui
