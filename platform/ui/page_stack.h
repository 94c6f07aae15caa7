#pragma once

#include "platform/ui/route_table.h"

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <chrono>
#include <vector>

class QVariantAnimation;

namespace platform::ui {

// A navigator's pages, one above the other; the top one is shown. A page that enters on top with
// the slide transition slides in from the right while the one below shifts left by a third.
class PageStack : public QWidget {
    Q_OBJECT
public:
    // A zero `slideDuration` puts a new top page in place at once.
    explicit PageStack(QWidget* parent = nullptr, std::chrono::milliseconds slideDuration = kSlideDuration);

    // Makes `pages` (bottom first) the stack; `enter` is how a new top page comes in.
    void setPages(const std::vector<QWidget*>& pages, Transition enter);
    const std::vector<QPointer<QWidget>>& pages() const { return pages_; }
    QWidget* top() const;
    bool sliding() const { return animation_ != nullptr; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutPages();
    void slide(QWidget* entering, QWidget* below);
    void finishSlide();

    std::chrono::milliseconds slideDuration_;
    std::vector<QPointer<QWidget>> pages_;
    QVariantAnimation* animation_ = nullptr;
    QPointer<QWidget> entering_;
    QPointer<QWidget> below_;
};

}  // namespace platform::ui
