/*
 * Keeps a list of page widgets of which the last living one is shown, and animates some changes of
 * top. setPages records the list, ends any running slide, puts the pages in their resting places
 * and only then starts a new slide from there. finishSlide drops the animation without moving
 * pages, so layoutPages has to follow it.
 */
#include "platform/ui/page_stack.h"

#include <QtCore/QEasingCurve>
#include <QtCore/QVariantAnimation>

#include <algorithm>

namespace platform::ui {

PageStack::PageStack(QWidget* parent, std::chrono::milliseconds slideDuration)
    : QWidget(parent), slideDuration_(slideDuration) {}

QWidget* PageStack::top() const {
    for (auto page = pages_.rbegin(); page != pages_.rend(); ++page) {
        if (*page) {
            return page->data();
        }
    }
    return nullptr;
}

void PageStack::setPages(const std::vector<QWidget*>& pages, Transition enter) {
    QWidget* previousTop = top();
    const bool wasThere = previousTop != nullptr;
    pages_.assign(pages.begin(), pages.end());
    for (QWidget* page : pages) {
        if (page->parentWidget() != this) {
            page->setParent(this);
        }
    }
    QWidget* newTop = top();
    // A slide needs the old top still in the list: going from A, B to A drops B, so A appears at
    // once, while going from A to A, B can slide.
    const bool previousStays =
        std::find(pages.begin(), pages.end(), previousTop) != pages.end() && previousTop != newTop;
    finishSlide();
    layoutPages();
    if (newTop != nullptr && wasThere && previousStays && enter == Transition::slide &&
        slideDuration_.count() > 0 && isVisible()) {
        slide(newTop, previousTop);
    }
}

void PageStack::layoutPages() {
    QWidget* current = top();
    for (const QPointer<QWidget>& page : pages_) {
        if (!page) {
            continue;
        }
        page->setGeometry(rect());
        page->setVisible(page == current);
    }
    if (current != nullptr) {
        current->raise();
    }
}

void PageStack::slide(QWidget* entering, QWidget* below) {
    entering_ = entering;
    below_ = below;
    below->show();
    entering->raise();
    animation_ = new QVariantAnimation(this);
    animation_->setStartValue(0.0);
    animation_->setEndValue(1.0);
    animation_->setDuration(static_cast<int>(slideDuration_.count()));
    animation_->setEasingCurve(QEasingCurve::OutCubic);
    const int width = this->width();
    entering->move(width, 0);
    // With a width of 300, at t = 0.5 the entering page is at x = 150 and the one below at x =
    // -50.
    connect(animation_, &QVariantAnimation::valueChanged, this, [this, width](const QVariant& value) {
        const double t = value.toDouble();
        if (entering_) {
            entering_->move(static_cast<int>(width * (1.0 - t)), 0);
        }
        if (below_) {
            below_->move(static_cast<int>(-width / 3.0 * t), 0);
        }
    });
    connect(animation_, &QVariantAnimation::finished, this, [this] {
        finishSlide();
        layoutPages();
    });
    animation_->start();
}

void PageStack::finishSlide() {
    if (animation_ != nullptr) {
        // Disconnected first, so neither handler runs again for this slide; deleteLater is needed
        // because this can be running inside the animation's own finished signal.
        animation_->disconnect(this);
        animation_->stop();
        animation_->deleteLater();
        animation_ = nullptr;
    }
    entering_.clear();
    below_.clear();
}

void PageStack::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A slide keeps the width it started with, so a resize ends it instead of letting it go on
    // with the old width.
    finishSlide();
    layoutPages();
}

}  // namespace platform::ui
