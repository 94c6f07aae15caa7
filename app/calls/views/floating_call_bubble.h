#pragma once

#include <QtCore/QPointer>
#include <QtWidgets/QLabel>
#include <QtWidgets/QWidget>

#include <chrono>
#include <functional>

class QVariantAnimation;

namespace tandrell::calls {

inline constexpr std::chrono::milliseconds kBubbleOpacityChange{200};
// The drop is clamped so that a bubble of this size stays inside the area.
inline constexpr int kBubbleClampWidth = 160;
inline constexpr int kBubbleClampHeight = 56;
inline const QPoint kBubbleStart{20, 120};
inline const QPoint kBubbleMenuOffset{10, 57};

struct FloatingCallBubbleActions {
    std::function<void()> goToCall;
    std::function<void()> endCall;
    std::function<void()> toggleMute;
    std::function<void()> toggleScreenSharing;
};

// The connected call's bubble over a page: a dark pill naming the caller that opens a menu (go to the call,
// mute or unmute, end, share or stop sharing), and that can be dragged (a copy at 80 % follows the pointer;
// the drop is kept inside the area). It is a layer over the whole area that takes pointer input only on
// the pill, the menu and the dragged copy; elsewhere input reaches the views below.
class FloatingCallBubble : public QWidget {
    Q_OBJECT
public:
    using Actions = FloatingCallBubbleActions;

    FloatingCallBubble(QString callerName, bool muted, bool screenSharing, Actions actions,
                       QWidget* parent = nullptr);

    void setFlags(bool muted, bool screenSharing);
    void setCallerName(const QString& name);

    QPoint position() const { return position_; }
    bool menuOpen() const { return menu_ != nullptr; }
    bool dragging() const { return ghost_ != nullptr; }
    QWidget* pill() const { return pill_; }
    QWidget* menu() const { return menu_; }
    QWidget* ghost() const { return ghost_.data(); }
    // The menu's entries, in order: their texts and icons.
    QStringList menuTexts() const;
    QStringList menuIcons() const;
    // Runs the entry's action and closes the menu.
    void triggerMenuEntry(int index);
    double pillOpacity() const { return opacity_; }

    // Where a drop with the copy's top-left at `topLeft` puts the bubble in an area of `area`.
    static QPoint clampedDrop(QPoint topLeft, QSize area);

    bool eventFilter(QObject* watched, QEvent* event) override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void toggleMenu();
    void openMenu();
    void closeMenu();
    void startDrag(QPoint grabOffset);
    void moveDrag(QPoint globalPos);
    void endDrag(QPoint globalPos);
    void animateOpacity(double target);
    void updateMask();

    QString callerName_;
    bool muted_;
    bool screenSharing_;
    Actions actions_;
    QPoint position_ = kBubbleStart;
    QWidget* pill_ = nullptr;
    QPointer<QWidget> menu_;
    QPointer<QLabel> ghost_;
    QPoint grabOffset_;
    QPoint pressAt_;
    bool pressed_ = false;
    double opacity_ = 1.0;
    QVariantAnimation* opacityChange_ = nullptr;
};

}  // namespace tandrell::calls
