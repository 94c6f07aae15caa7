/*
 * Turns a router's stack of entries into widgets. Each change of the stack runs sync, which builds
 * the items level by level in itemsAt, gives each frame in use its own list of pages, drops the
 * widgets whose entries are gone, and then lets syncDialogs bring the floating dialogs in line.
 * Three maps, keyed by entry key or frame serial, carry the widgets from one run to the next. They
 * hold QPointers, so a widget deleted elsewhere reads as null and is built again when next needed.
 */
#include "platform/ui/router_view.h"

#include "platform/ui/dialog_overlay.h"
#include "platform/ui/page_stack.h"

#include <QtWidgets/QVBoxLayout>

namespace platform::ui {

namespace {

bool isOverlay(const RouteEntry& entry) {
    return entry.kind == EntryKind::dialog && !entry.dialogOptions.fullWindow;
}

void dispose(QWidget* widget) {
    if (widget != nullptr) {
        widget->hide();
        widget->deleteLater();  // the removal may come from inside the widget's own handler
    }
}

}  // namespace

Router* Router::of(const QWidget* context) {
    for (const QWidget* widget = context; widget != nullptr; widget = widget->parentWidget()) {
        if (const auto* view = qobject_cast<const RouterView*>(widget)) {
            return view->router();
        }
    }
    return nullptr;
}

RouterView::RouterView(Router* router, QWidget* parent, RouterViewOptions options)
    : QWidget(parent), router_(router), options_(options) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The stack starts without a parent because the frame factory may place it inside its own
    // widget. With no factory, or one that returns null, the stack itself serves as the frame.
    rootStack_ = new PageStack(nullptr, options_.slideDuration);
    const ShellFactory& frame = router->table().rootFrame();
    rootFrame_ = frame ? frame(rootStack_) : rootStack_;
    if (rootFrame_ == nullptr) {
        rootFrame_ = rootStack_;
    }
    layout->addWidget(rootFrame_);
    router->navigatorKey()->attach(this);
    // Connected before start, so changes made during start are shown too. The sync after it covers
    // a start that signals nothing; a second run over the same stack reuses the widgets in the
    // maps.
    connect(router, &Router::stackChanged, this, &RouterView::sync);
    router->start();
    sync();
}

RouterView::~RouterView() {
    if (router_) {
        router_->navigatorKey()->detach(this);
    }
}

QWidget* RouterView::pageWidget(std::uint64_t key) const {
    const auto found = pages_.find(key);
    return found == pages_.end() ? nullptr : found->second.data();
}

QWidget* RouterView::shellWidget(std::uint64_t shellSerial) const {
    const auto found = shells_.find(shellSerial);
    return found == shells_.end() ? nullptr : found->second.frame.data();
}

DialogOverlay* RouterView::dialog(std::uint64_t key) const {
    const auto found = dialogs_.find(key);
    return found == dialogs_.end() ? nullptr : found->second.data();
}

QWidget* RouterView::pageFor(const RouteEntry& entry) {
    QPointer<QWidget>& page = pages_[entry.key];
    if (!page) {
        // A route without a builder, or whose builder returns null, gets a blank widget, so its
        // entry still has a place in the stack.
        QWidget* built =
            entry.route->build ? entry.route->build(RouteContext{entry.path, entry.extra}) : nullptr;
        page = built != nullptr ? built : new QWidget;
    }
    return page;
}

QWidget* RouterView::fullWindowDialogFor(const RouteEntry& entry) {
    QPointer<DialogOverlay>& overlay = dialogs_[entry.key];
    if (!overlay) {
        overlay = new DialogOverlay(router_, entry, nullptr);
        // Remembered for sync: the overlay has no parent yet, and its card is placed only after
        // setPages has taken it in.
        enteringDialog_ = overlay;
    }
    return overlay;
}

RouterView::Shell& RouterView::shellFor(const ShellPtr& shell) {
    // Looked up by serial and not by id, so two instances of one definition have separate frames
    // and page stacks.
    Shell& view = shells_[shell->serial];
    if (!view.frame) {
        view.stack = new PageStack(nullptr, options_.slideDuration);
        const ShellDefinition* definition = router_->table().shell(shell->id);
        QWidget* frame = definition != nullptr && definition->build ? definition->build(view.stack) : nullptr;
        view.frame = frame != nullptr ? frame : view.stack.data();
    }
    return view;
}

// The items of one navigator: consecutive pages that share the frame of the next level form one item.
std::vector<QWidget*> RouterView::itemsAt(std::size_t level, std::size_t from, std::size_t to,
                                          std::map<std::uint64_t, bool>& usedShells, Transition& enter) {
    const std::vector<RouteEntry>& stack = router_->stack();
    std::vector<QWidget*> items;
    std::size_t at = from;
    while (at < to) {
        const RouteEntry& entry = stack[at];
        if (entry.kind == EntryKind::dialog && level == 0 && !isOverlay(entry)) {
            items.push_back(fullWindowDialogFor(entry));
            enter = Transition::none;
            ++at;
            continue;
        }
        if (entry.kind != EntryKind::page) {
            ++at;
            continue;
        }
        if (entry.shells.size() <= level) {
            items.push_back(pageFor(entry));
            // Overwritten by each item in turn, so the caller ends up with the transition of the
            // topmost one.
            enter = entry.route->transition;
            ++at;
            continue;
        }
        const ShellPtr shell = entry.shells[level];
        // The entry at `at` meets the condition itself, so `end` moves at least one step and the
        // outer loop advances. With pages 0 and 1 in one frame and page 2 in none, level 0 finds
        // the run from 0 up to 2, level 1 turns it into two pages, and the root gets two items:
        // the frame, then page 2.
        std::size_t end = at;
        // A full-window dialog ends the frame's run: pages pushed after it open above it.
        while (end < to && (isOverlay(stack[end]) ||
                            (stack[end].kind == EntryKind::page && stack[end].shells.size() > level &&
                             stack[end].shells[level] == shell))) {
            ++end;
        }
        // The reference stays valid through the recursion below, which may add to shells_, because
        // std::map does not move its elements.
        Shell& view = shellFor(shell);
        usedShells[shell->serial] = true;
        Transition inner = Transition::none;
        const std::vector<QWidget*> children = itemsAt(level + 1, at, end, usedShells, inner);
        view.stack->setPages(children, inner);
        items.push_back(view.frame);
        enter = entry.route->transition;
        at = end;
    }
    return items;
}

void RouterView::sync() {
    if (!router_) {
        return;
    }
    std::map<std::uint64_t, bool> usedShells;
    Transition enter = Transition::none;
    const std::vector<RouteEntry>& stack = router_->stack();
    const std::vector<QWidget*> items = itemsAt(0, 0, stack.size(), usedShells, enter);
    rootStack_->setPages(items, enter);
    if (enteringDialog_) {
        enteringDialog_->placeCard();
        if (rootStack_->top() == enteringDialog_.data()) {
            enteringDialog_->focusContent();
        }
        enteringDialog_.clear();
    }

    std::map<std::uint64_t, bool> livePages;
    for (const RouteEntry& entry : stack) {
        livePages[entry.key] = true;
    }
    for (auto page = pages_.begin(); page != pages_.end();) {
        if (livePages.count(page->first) == 0) {
            dispose(page->second);
            page = pages_.erase(page);
        } else {
            ++page;
        }
    }
    for (auto shell = shells_.begin(); shell != shells_.end();) {
        if (usedShells.count(shell->first) == 0) {
            dispose(shell->second.frame);
            shell = shells_.erase(shell);
        } else {
            ++shell;
        }
    }
    syncDialogs();
}

void RouterView::syncDialogs() {
    std::map<std::uint64_t, bool> live;
    DialogOverlay* topmost = nullptr;
    for (const RouteEntry& entry : router_->stack()) {
        if (entry.kind != EntryKind::dialog) {
            continue;
        }
        // Marked before the overlay test, because full-window dialogs also live in dialogs_ and
        // the clean-up below would otherwise remove them.
        live[entry.key] = true;
        if (!isOverlay(entry)) {
            continue;  // it stands in the root stack
        }
        QPointer<DialogOverlay>& overlay = dialogs_[entry.key];
        if (!overlay) {
            overlay = new DialogOverlay(router_, entry, this);
            overlay->show();
            overlay->focusContent();
        }
        // Raising in stack order leaves the last one on top: with dialogs 7 and 9, 7 is raised
        // first and 9 lands above it.
        overlay->raise();
        topmost = overlay;
    }
    for (auto overlay = dialogs_.begin(); overlay != dialogs_.end();) {
        if (live.count(overlay->first) == 0) {
            dispose(overlay->second);
            overlay = dialogs_.erase(overlay);
        } else {
            ++overlay;
        }
    }
    if (topmost != nullptr) {
        topmost->focusContent();
    }
}

void RouterView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Overlays are in no layout, so their size is set by hand; full-window dialogs are left to the
    // root stack.
    for (auto& [key, overlay] : dialogs_) {
        if (overlay && !overlay->fullWindow()) {
            overlay->setGeometry(rect());
        }
    }
}

}  // namespace platform::ui
