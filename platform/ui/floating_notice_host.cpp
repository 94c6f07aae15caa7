/*
 * Shows notices one at a time near the bottom of a widget, in the order they were given. A notice
 * joins a queue and comes up at once if nothing is showing; otherwise it waits until the current
 * one is dismissed, by the timer or by a direct call, which brings up the next. The host is a
 * child of the area it serves and watches its resizes to keep the bubble in place.
 */
#include "platform/ui/floating_notice_host.h"

#include <QtCore/QEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QWidget>

namespace platform::ui {

namespace {

class NoticeBubble : public QWidget {
public:
    NoticeBubble(const FloatingNotice& notice, QWidget* parent)
        : QWidget(parent), background_(notice.background), radius_(notice.cornerRadius) {
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(
            FloatingNoticeHost::kHorizontalPadding, FloatingNoticeHost::kVerticalPadding,
            FloatingNoticeHost::kHorizontalPadding, FloatingNoticeHost::kVerticalPadding);
        label_ = new QLabel(this);
        label_->setTextFormat(Qt::PlainText);  // texts from outside are never markup
        label_->setText(notice.message);
        // Wrapping gives the bubble a height that depends on its width, which place() asks for.
        label_->setWordWrap(true);
        QFont font = label_->font();
        font.setPixelSize(notice.fontPixelSize);
        label_->setFont(font);
        QPalette palette = label_->palette();
        palette.setColor(QPalette::WindowText, notice.textColor);
        label_->setPalette(palette);
        layout->addWidget(label_);
    }
    QLabel* label() const { return label_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), radius_, radius_);
        painter.fillPath(path, background_);
    }

private:
    QLabel* label_;
    QColor background_;
    int radius_;
};

}  // namespace

FloatingNoticeHost::FloatingNoticeHost(QWidget* area) : QObject(area), area_(area) {
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &FloatingNoticeHost::dismissCurrent);
    area->installEventFilter(this);
}

// Starts at the context itself and climbs its parents, so the nearest host wins. Only direct
// children are searched at each level, which leaves out hosts sitting in a sibling branch. Null
// when no ancestor has one.
FloatingNoticeHost* FloatingNoticeHost::of(const QWidget* context) {
    for (const QWidget* widget = context; widget != nullptr; widget = widget->parentWidget()) {
        if (auto* host = widget->findChild<FloatingNoticeHost*>(QString(), Qt::FindDirectChildrenOnly)) {
            return host;
        }
    }
    return nullptr;
}

void FloatingNoticeHost::show(FloatingNotice notice) {
    queue_.push_back(std::move(notice));
    if (!showing()) {
        showNext();
    }
}

QString FloatingNoticeHost::currentMessage() const {
    return showing() ? current_ : QString();
}

void FloatingNoticeHost::dismissCurrent() {
    timer_.stop();
    if (bubble_) {
        bubble_->hide();
        // Hidden at once but destroyed only back in the event loop, so a dismissal may come from
        // within the bubble's own event handling.
        bubble_->deleteLater();
        bubble_.clear();
        Q_EMIT noticeDismissed(current_);
    }
    current_.clear();
    showNext();
}

void FloatingNoticeHost::showNext() {
    // An empty queue ends the chain of dismissals here.
    if (queue_.empty() || !area_) {
        return;
    }
    const FloatingNotice notice = std::move(queue_.front());
    queue_.pop_front();
    current_ = notice.message;
    bubble_ = new NoticeBubble(notice, area_);
    // Placed before it is shown, so it never appears at a default position first.
    place();
    bubble_->show();
    bubble_->raise();
    timer_.start(notice.duration);
    Q_EMIT noticeShown(current_);
}

void FloatingNoticeHost::place() {
    if (!bubble_ || !area_) {
        return;
    }
    // The width is settled first because the wrapped text's height follows from it. The bottom
    // edge stays kBottomMargin above the area's, so a longer message grows upwards.
    const int width = std::max(0, area_->width() - 2 * kSideMargin);
    const int height =
        bubble_->hasHeightForWidth() ? bubble_->heightForWidth(width) : bubble_->sizeHint().height();
    bubble_->setGeometry(kSideMargin, area_->height() - kBottomMargin - height, width, height);
}

// Only observes: the event still goes on to the area, which already has its new size when this
// runs.
bool FloatingNoticeHost::eventFilter(QObject* watched, QEvent* event) {
    if (watched == area_ && event->type() == QEvent::Resize) {
        place();
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace platform::ui
