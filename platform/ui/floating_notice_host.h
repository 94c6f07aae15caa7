#pragma once

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtGui/QColor>
#include <QtWidgets/QWidget>

#include <chrono>
#include <deque>

namespace platform::ui {

// One floating message: plain text on a rounded background, detached from the window edge.
struct FloatingNotice {
    QString message;
    QColor background = QColor::fromRgba(0xFF1E1E2E);
    QColor textColor = Qt::white;
    int fontPixelSize = 14;
    int cornerRadius = 8;
    std::chrono::milliseconds duration{3000};
};

// The floating-message area of a view: notices are queued and shown one at a time at the bottom,
// each for its own duration, then dismissed by themselves.
class FloatingNoticeHost : public QObject {
    Q_OBJECT
public:
    // Margins of a floating message from the area's edges, and its inner padding.
    static constexpr int kSideMargin = 15;
    static constexpr int kBottomMargin = 10;
    static constexpr int kHorizontalPadding = 16;
    static constexpr int kVerticalPadding = 14;

    explicit FloatingNoticeHost(QWidget* area);

    // The host of the nearest area around `context`, none when there is none.
    static FloatingNoticeHost* of(const QWidget* context);

    void show(FloatingNotice notice);
    // Dismisses the notice on screen now (the next one in the queue follows).
    void dismissCurrent();

    bool showing() const { return bubble_ != nullptr; }
    QString currentMessage() const;
    QWidget* currentBubble() const { return bubble_; }
    std::size_t queued() const { return queue_.size(); }

Q_SIGNALS:
    void noticeShown(const QString& message);
    void noticeDismissed(const QString& message);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showNext();
    void place();

    QPointer<QWidget> area_;
    std::deque<FloatingNotice> queue_;
    QPointer<QWidget> bubble_;
    QString current_;
    QTimer timer_;
};

}  // namespace platform::ui
