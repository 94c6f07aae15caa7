#pragma once

#include "platform/ui/router.h"

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <map>
#include <memory>

namespace platform::ui {

class DialogOverlay;
class PageStack;

struct RouterViewOptions {
    // How long a page that enters with the slide transition takes; zero puts it in place at once.
    std::chrono::milliseconds slideDuration = kSlideDuration;
};

// Shows a router's stack: the outermost frame, the nested frames with their own page stacks, the
// pages, and dialogs over everything (full-window dialogs stand in the root stack like pages).
// Frames, pages and dialogs live as long as their routes do.
class RouterView : public QWidget {
    Q_OBJECT
public:
    explicit RouterView(Router* router, QWidget* parent = nullptr, RouterViewOptions options = {});
    ~RouterView() override;

    Router* router() const { return router_; }
    // The widget of the page with `key`, or of the frame instance `shellSerial`; none when absent.
    QWidget* pageWidget(std::uint64_t key) const;
    QWidget* shellWidget(std::uint64_t shellSerial) const;
    DialogOverlay* dialog(std::uint64_t key) const;
    PageStack* rootStack() const { return rootStack_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Shell {
        QPointer<QWidget> frame;
        QPointer<PageStack> stack;
    };

    void sync();
    std::vector<QWidget*> itemsAt(std::size_t level, std::size_t from, std::size_t to,
                                  std::map<std::uint64_t, bool>& usedShells, Transition& enter);
    QWidget* pageFor(const RouteEntry& entry);
    Shell& shellFor(const ShellPtr& shell);
    QWidget* fullWindowDialogFor(const RouteEntry& entry);
    void syncDialogs();

    QPointer<Router> router_;
    RouterViewOptions options_;
    PageStack* rootStack_;
    QWidget* rootFrame_ = nullptr;
    std::map<std::uint64_t, QPointer<QWidget>> pages_;
    std::map<std::uint64_t, Shell> shells_;
    std::map<std::uint64_t, QPointer<DialogOverlay>> dialogs_;
    QPointer<DialogOverlay> enteringDialog_;
};

}  // namespace platform::ui
