#pragma once

#include "chat/screens/bubble/bubble_layout.h"
#include "chat/screens/conversation/row_motions.h"
#include "chat/screens/conversation/thread_layers.h"
#include "chat/screens/conversation/thread_layouts.h"
#include "chat/screens/conversation/thread_model.h"
#include "chat/screens/conversation/thread_scroller.h"
#include "platform/async/lifetime.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QHash>
#include <QtCore/QPersistentModelIndex>
#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtCore/QTimer>
#include <QtWidgets/QListView>

#include <chrono>

class QPropertyAnimation;

namespace tandrell::chat::screens {

class ThreadDelegate;

using namespace std::chrono_literals;

// How long a jump highlights its row, and how the scrolls run.
inline constexpr std::chrono::milliseconds kFlashDuration{1100};
inline constexpr std::chrono::milliseconds kScrollToBottomDuration{100};
inline constexpr std::chrono::milliseconds kScrollToMessageDuration{350};
// How long the pointer rests on a reaction pill before its reactors show.
inline constexpr std::chrono::milliseconds kPillToolTipDelay{250};
// The hover bar: its slot opens and closes over 120 ms while the bar fades over 150 ms.
inline constexpr std::chrono::milliseconds kHoverSlotDuration{120};
inline constexpr std::chrono::milliseconds kHoverFadeDuration{150};
// A reaction pill shrinks while pressed and grows while hovered, over 120 ms.
inline constexpr std::chrono::milliseconds kPillScaleDuration{120};
inline constexpr double kPillPressedScale = 0.92;
inline constexpr double kPillHoveredScale = 1.06;
// A pill's colours (the own tint, the bolder count, the hover fill) change over 160 ms.
inline constexpr std::chrono::milliseconds kPillTintDuration{160};
// The backdrop's drift is slow: this often the view looks whether it would show, and only then paints a
// frame of the backdrop alone.
inline constexpr std::chrono::milliseconds kBackdropFrameInterval{250};

// The painted thread: the backdrop in the viewport, then the rows from the model, oldest at the top, each in
// a layer of its own (ThreadLayers), so the backdrop's drift paints no row.
// It stays anchored: at the bottom while the newest row shows, otherwise on the lowest visible row, across
// prepended pages, growing rows and resizes. View state per message (hover, highlight, code scroll) lives
// here, outside the rows.
class ThreadView : public QListView {
    Q_OBJECT
public:
    explicit ThreadView(QWidget* parent = nullptr);
    ~ThreadView() override;

    ThreadModel& threadModel() { return model_; }
    ThreadLayouts& layouts() { return layouts_; }
    void apply(const ChatState& state);
    // Lays the rows out again on the next pass of the event loop; `settled` follows.
    void scheduleLayout() { scheduleDelayedItemsLayout(); }
    void setEnvironment(const BubbleEnvironment& environment);
    void setHooks(ThreadGestureHooks hooks) { hooks_ = std::move(hooks); }
    void setImageSource(BubbleImageSource images) { images_ = std::move(images); }
    // Paints attachment tiles of a row's message; none: the bubble's own tiles.
    using TilePainter =
        std::function<bool(QPainter&, const GetChatMessagesItem&, const BubbleLayout&, const BubbleTile&)>;
    void setTilePainter(TilePainter tiles) { tiles_ = std::move(tiles); }

    // Changes what the view keeps for one message (hover, highlight, preview, code scroll) and repaints it.
    void changeViewState(const QString& key, const std::function<void(BubbleViewState&)>& change);
    // The facts of a view context: its theme, font, locale, direction and translations.
    static BubbleEnvironment environmentFor(const QWidget* context, std::int64_t clientId);

    // The current widths the rows are laid out for.
    ThreadLayouts::Width width() const;
    const BubbleViewState& viewState(const QString& key) const;
    // What a paint of the row needs besides its layout (found without a look-up of the row by key).
    BubblePaintContext paintContext(const ThreadRow& row) const;

    bool isAtBottom() const;
    // The list indexes (0 the newest) of the oldest and newest rows at least partly visible; -1 when none.
    std::pair<int, int> visibleListRange() const;
    void scrollToBottom(bool animated);
    // Scrolls so the row's top is at a tenth of the viewport.
    void scrollToRow(int modelRow, bool animated);
    void flash(const QString& key, std::chrono::milliseconds duration = kFlashDuration);
    // The summed scroll movement since the view was built (the backdrop drifts with it).
    double scrollOffset() const { return scrollOffset_; }
    // Holds the backdrop at a phase of its cycle (none: it drifts with time); a frame of the backdrop alone.
    void setBackdropTime(std::optional<double> phase);
    // How far a row's hover bar is open, and a pill's scale, as painted now.
    BubbleBarMotion barMotion(const QString& key) const;
    double pillScale(const QString& key, const QString& emoji) const;
    // How far a pill shows as the user's own (0 neutral, 1 own), as painted now.
    double pillOwnTint(const QString& key, const QString& emoji) const;
    // The moving values behind them (their `arrived` tells when a motion is done).
    const RowMotions& motions() const { return motions_; }
    // The rest before a row's tooltip shows (tests lengthen it).
    void setToolTipDelay(std::chrono::milliseconds delay) { toolTipTimer_.setInterval(delay); }

Q_SIGNALS:
    // The rows of a state are laid out and the anchor restored.
    void settled();
    // The visible rows or the bottom flag changed.
    void visibleRowsChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;
    void verticalScrollbarValueChanged(int value) override;
    void dataChanged(const QModelIndex& first, const QModelIndex& last,
                     const QList<int>& roles = {}) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct RowHit {
        int row = -1;
        QPointF point;  // in row coordinates
        const BubbleLayout* layout = nullptr;
    };
    RowHit rowAt(QPoint viewportPoint);
    void paintBackdrop(QPainter& painter, QPoint offset);
    QRectF backdropArea() const;
    ChatBackgroundGeometry backdropNow() const;
    ChatBackgroundGeometry backdropAt(double scrollOffset) const;
    void driftBackdrop();
    void prepareNextStep(int step);
    void paintRows(QPainter& painter, const QRegion& region);
    // The rows' look changed: the next frame paints them again there.
    void updateRows(const QRect& rect);
    void updateRows();
    void recordAnchor();
    void restoreAnchor();
    void updateBottomGap();
    void setHovered(const QString& key);
    void moveBar(const QString& key, bool open);
    void setHoveredPill(const QString& key, const QString& emoji);
    void movePill(const QString& key, const QString& emoji);
    void followOwnReactions();
    void followRowReactions(const ThreadRow& row, const QHash<QString, QHash<QString, bool>>* before);
    void followRows(int first, int last);
    void onMotionStepped(const QString& name);
    void followToolTip(QPoint viewportPoint, QPoint globalPoint);
    void onCodeHighlighted(const QString& language, const QString& code);
    bool gesture(QMouseEvent* event, BubbleGesture kind);
    void animateTo(int value, std::chrono::milliseconds duration, bool pinAtEnd);
    BubbleHooks hooksFor(const GetChatMessagesItem& message) const;
    std::optional<QImage> loadedImage(const QUrl& url, QSize shown);
    QCoro::Task<void> fetchImage(QUrl url, QSize shown);

    ThreadModel model_;
    ThreadLayouts layouts_;
    ThreadDelegate* delegate_ = nullptr;
    ThreadGestureHooks hooks_;
    BubbleImageSource images_;
    TilePainter tiles_;
    QHash<QString, BubbleViewState> views_;
    QString hoveredKey_;
    BubbleHit hoveredHit_;                      // the element under the pointer in the hovered row
    std::pair<QString, QString> hoveredPill_;   // row key and emoji; empty when off the pills
    QHash<QString, QSet<QString>> movedPills_;  // by row key: pills whose look is not at rest
    // By row key and emoji: whether the pill was the user's own in the last state, for whom.
    QHash<QString, QHash<QString, bool>> ownPills_;
    std::int64_t ownPillsClient_ = 0;
    bool followAllPills_ = true;  // rows were moved or reset: the next state looks at every row
    RowMotions motions_;
    BubbleHit pressed_;
    QString pressedKey_;
    bool dark_ = false;
    bool pinned_ = true;
    bool restoring_ = false;
    int rowChanges_ = 0;       // signals of rows that came, went, moved or changed their height
    int geometryUpdates_ = 0;  // layouts done
    QPersistentModelIndex anchor_;
    int anchorFromBottom_ = 0;
    int bottomGap_ = 0;
    double scrollOffset_ = 0;
    int lastStep_ = 0;  // the last scroll's movement, until a frame showed it
    std::optional<double> fixedPhase_;
    QElapsedTimer sinceOpened_;
    QTimer backdropTimer_;
    ThreadLayers layers_;
    QTimer toolTipTimer_;
    QString toolTipText_;
    QPoint toolTipAt_;
    QPointer<QPropertyAnimation> scrollAnimation_;
    QSet<QString> imagesAsked_;
    platform::async::Lifetime lifetime_;  // last: ends before the members its coroutines touch
};

}  // namespace tandrell::chat::screens
