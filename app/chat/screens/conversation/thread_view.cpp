#include "chat/screens/conversation/thread_view.h"

#include "chat/screens/bubble/chat_background.h"
#include "chat/screens/conversation/thread_delegate.h"
#include "chat/screens/formatting/code_highlighter.h"
#include "chat/screens/jump/jump_options.h"
#include "chat/screens/jump/jump_scroll.h"
#include "platform/async/spawn.h"
#include "platform/ui/image_loader.h"
#include "platform/ui/slim_scroll_bar.h"
#include "shell/i18n/translations.h"
#include "shell/theme/app_colors_context.h"

#include <QtCore/QPropertyAnimation>
#include <QtGui/QContextMenuEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QToolTip>

namespace tandrell::chat::screens {
namespace {

const BubbleViewState kNoViewState;
const QChar kNameSeparator(0x1F);

QString slotName(const QString& key) {
    return key + kNameSeparator + QLatin1String("slot");
}

QString fadeName(const QString& key) {
    return key + kNameSeparator + QLatin1String("fade");
}

// A pill's motions: "pill" its scale, "own" its own tint, "hover" its hover fill.
QString pillName(const QString& key, const QString& emoji, QLatin1String motion = QLatin1String("pill")) {
    return key + kNameSeparator + motion + kNameSeparator + emoji;
}

const QLatin1String kOwnMotion("own");
const QLatin1String kHoverMotion("hover");

}  // namespace

ThreadView::ThreadView(QWidget* parent) : QListView(parent) {
    delegate_ = new ThreadDelegate(*this);
    setModel(&model_);
    setItemDelegate(delegate_);
    setVerticalScrollMode(ScrollPerPixel);
    setUniformItemSizes(false);
    setLayoutMode(SinglePass);
    setResizeMode(Fixed);  // a change of width lays out here, at once (resizeEvent)
    setSelectionMode(NoSelection);
    setEditTriggers(NoEditTriggers);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setMouseTracking(true);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(40);
    // A slim bar over the backdrop, not the platform's trough.
    platform::ui::makeSlimScrollBar(verticalScrollBar());
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        if (!restoring_)
            recordAnchor();
        if (scrollAnimation_ == nullptr)
            Q_EMIT visibleRowsChanged();
    });
    // Rows that come, go or move are painted again.
    const auto touched = [this] {
        ++rowChanges_;
        layers_.rowsTouched();
    };
    connect(&model_, &QAbstractItemModel::rowsInserted, this, touched);
    connect(&model_, &QAbstractItemModel::rowsRemoved, this, touched);
    connect(&model_, &QAbstractItemModel::rowsMoved, this, touched);
    connect(&model_, &QAbstractItemModel::layoutChanged, this, touched);
    connect(&model_, &QAbstractItemModel::modelReset, this, touched);
    // The reaction pills follow the rows that come and go; moved or reset rows are all looked at again.
    connect(&model_, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex&, int first, int last) { followRows(first, last); });
    connect(&model_, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex&, int first, int last) {
                for (int i = first; i <= last; ++i) ownPills_.remove(model_.row(i).key);
            });
    const auto followAll = [this] {
        followAllPills_ = true;
    };
    connect(&model_, &QAbstractItemModel::rowsMoved, this, followAll);
    connect(&model_, &QAbstractItemModel::layoutChanged, this, followAll);
    connect(&model_, &QAbstractItemModel::modelReset, this, followAll);
    connect(&CodeHighlighter::instance(), &CodeHighlighter::finished, this, &ThreadView::onCodeHighlighted);
    sinceOpened_.start();
    backdropTimer_.setInterval(kBackdropFrameInterval);
    connect(&backdropTimer_, &QTimer::timeout, this, [this] {
        if (!fixedPhase_)
            driftBackdrop();
    });
    backdropTimer_.start();
    toolTipTimer_.setSingleShot(true);
    toolTipTimer_.setInterval(kPillToolTipDelay);
    connect(&motions_, &RowMotions::stepped, this, &ThreadView::onMotionStepped);
    connect(&toolTipTimer_, &QTimer::timeout, this, [this] {
        if (!toolTipText_.isEmpty())
            QToolTip::showText(toolTipAt_, toolTipText_, viewport());
    });
}

ThreadView::~ThreadView() {
    if (scrollAnimation_)
        scrollAnimation_->stop();
    setModel(nullptr);
}

void ThreadView::apply(const ChatState& state) {
    layers_.rowsTouched();
    const int changes = rowChanges_;
    model_.apply(state);
    followOwnReactions();
    if (rowChanges_ != changes) {
        scheduleDelayedItemsLayout();
        return;
    }
    // A state that changed no row lays out nothing, yet settles too, so a waiter always hears back.
    QMetaObject::invokeMethod(
        this,
        [this] {
            const int layouts = geometryUpdates_;
            executeDelayedItemsLayout();  // a layout asked for meanwhile settles by itself
            if (geometryUpdates_ == layouts) {
                Q_EMIT visibleRowsChanged();
                Q_EMIT settled();
            }
        },
        Qt::QueuedConnection);
}

void ThreadView::setEnvironment(const BubbleEnvironment& environment) {
    layouts_.setEnvironment(environment);
    dark_ = environment.dark();
    scheduleDelayedItemsLayout();
    updateRows();
}

BubbleEnvironment ThreadView::environmentFor(const QWidget* context, std::int64_t clientId) {
    BubbleEnvironment env;
    env.scheme = &shell::AppColorsContext::themeOrLight(context).colorScheme;
    env.palette = &shell::AppColorsContext::appColorsOrLight(context);
    env.font = context->font();
    env.locale = context->locale();
    env.direction = context->layoutDirection();
    env.clientId = clientId;
    env.themeRevision = shell::AppColorsContext::revision(context);
    env.now = core::DateTime::now();
    env.translate = [guard = QPointer<const QWidget>(context)](const QString& key) {
        return guard ? shell::I18nContextX::t(guard, key) : key;
    };
    return env;
}

ThreadLayouts::Width ThreadView::width() const {
    return {double(viewport()->width()), double(window()->width())};
}

const BubbleViewState& ThreadView::viewState(const QString& key) const {
    const auto found = views_.find(key);
    return found == views_.end() ? kNoViewState : *found;
}

BubblePaintContext ThreadView::paintContext(const ThreadRow& row) const {
    const QString& key = row.key;
    BubblePaintContext context;
    if (images_)
        context.images = images_;
    else
        context.images = [self = const_cast<ThreadView*>(this)](const QUrl& url, QSize shown) {
            return self->loadedImage(url, shown);
        };
    context.devicePixelRatio = devicePixelRatioF();
    if (tiles_ && row.message) {
        // The context lives for one paint of the row, while the row's message does.
        context.tiles = [tiles = &tiles_, message = &*row.message](
                            QPainter& painter, const BubbleLayout& layout, const BubbleTile& tile) {
            return (*tiles)(painter, *message, layout, tile);
        };
    }
    if (key == pressedKey_)
        context.pressed = pressed_;
    if (key == hoveredKey_)
        context.hovered = hoveredHit_;
    context.bar = barMotion(key);
    for (const QString& emoji : movedPills_.value(key)) {
        BubblePillMotion motion{emoji, pillScale(key, emoji), std::nullopt, std::nullopt};
        if (const QString own = pillName(key, emoji, kOwnMotion); motions_.running(own))
            motion.own = motions_.value(own, 0);
        if (const QString hover = pillName(key, emoji, kHoverMotion); motions_.running(hover))
            motion.hover = motions_.value(hover, 0);
        context.pills.push_back(std::move(motion));
    }
    return context;
}

// Pictures come from the shared image cache; a missing one is fetched once and the rows repainted.
std::optional<QImage> ThreadView::loadedImage(const QUrl& url, QSize shown) {
    auto& loader = platform::ui::ImageLoader::instance();
    if (auto image = loader.cached(url, shown))
        return image;
    const QString key = platform::ui::ImageLoader::cacheKey(url, shown);
    if (!imagesAsked_.contains(key)) {
        imagesAsked_.insert(key);
        platform::async::spawn(fetchImage(url, shown), "thread image");
    }
    return std::nullopt;
}

QCoro::Task<void> ThreadView::fetchImage(QUrl url, QSize shown) {
    auto alive = lifetime_.token();
    QCoro::Task<QImage> loading = platform::ui::ImageLoader::instance().load(url, shown);
    try {
        co_await loading;
    } catch (...) {
        // The tile keeps its placeholder.
    }
    if (alive.gone("thread image"))
        co_return;
    updateRows();
}

// --- painting ---

void ThreadView::setBackdropTime(std::optional<double> phase) {
    fixedPhase_ = phase;
    driftBackdrop();
}

// A frame of the backdrop alone, when its drift would show.
void ThreadView::driftBackdrop() {
    if (!layers_.showsChange(backdropNow()))
        return;
    layers_.backdropMoved();
    viewport()->update();
}

void ThreadView::paintBackdrop(QPainter& painter, QPoint offset) {
    const double phase =
        fixedPhase_ ? *fixedPhase_ : chatBackgroundPhase(std::chrono::milliseconds(sinceOpened_.elapsed()));
    paintChatBackground(painter, QRectF(rect()).translated(-offset), phase, scrollOffset_, dark_);
}

// The whole view's rect in the viewport's coordinates: the backdrop spans the strip above short threads too.
QRectF ThreadView::backdropArea() const {
    return QRectF(rect()).translated(-viewport()->pos());
}

ChatBackgroundGeometry ThreadView::backdropNow() const {
    return backdropAt(scrollOffset_);
}

ChatBackgroundGeometry ThreadView::backdropAt(double scrollOffset) const {
    const double phase =
        fixedPhase_ ? *fixedPhase_ : chatBackgroundPhase(std::chrono::milliseconds(sinceOpened_.elapsed()));
    return chatBackgroundGeometry(backdropArea().size(), phase, scrollOffset, dark_);
}

void ThreadView::paintEvent(QPaintEvent* event) {
    {
        QPainter painter(viewport());
        layers_.paint(painter, event->region(), viewport()->size(), devicePixelRatioF(), backdropArea(),
                      backdropNow(),
                      [this](QPainter& rows, const QRegion& region) { paintRows(rows, region); });
    }
    // Once this frame is out, the backdrop of one more step the same way is drawn ahead.
    if (const int step = std::exchange(lastStep_, 0); step != 0)
        QTimer::singleShot(0, this, [this, step] { prepareNextStep(step); });
}

// A wheel or a drag goes on as it went: the backdrop one more such step away, unless the list is at its end,
// where none is kept.
void ThreadView::prepareNextStep(int step) {
    const QScrollBar* bar = verticalScrollBar();
    if (step > 0 ? bar->value() <= bar->minimum() : bar->value() >= bar->maximum()) {
        layers_.rest();
        return;
    }
    layers_.prepare(viewport()->size(), devicePixelRatioF(), backdropArea(),
                    backdropAt(scrollOffset_ + step));
}

// The rows that reach into the region, as the list would paint them, found by their place (rows lie top to
// bottom in model order), so a frame costs the rows it shows.
void ThreadView::paintRows(QPainter& painter, const QRegion& region) {
    const int rows = model_.rowCount();
    const QRect bounds = region.boundingRect();
    int first = 0;
    for (int last = rows; first < last;) {
        const int middle = first + (last - first) / 2;
        if (visualRect(model_.index(middle)).bottom() < bounds.top())
            first = middle + 1;
        else
            last = middle;
    }
    // As a painter on the viewport itself would start.
    painter.setFont(viewport()->font());
    painter.setPen(viewport()->palette().color(viewport()->foregroundRole()));
    painter.setLayoutDirection(viewport()->layoutDirection());
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    for (int row = first; row < rows; ++row) {
        const QModelIndex index = model_.index(row);
        const QRect place = visualRect(index);
        if (place.top() > bounds.bottom())
            break;
        if (!region.intersects(place))
            continue;
        option.rect = place;
        delegate_->paint(&painter, option, index);
    }
}

void ThreadView::updateRows(const QRect& rect) {
    layers_.rowsTouched();
    viewport()->update(rect);
}

void ThreadView::updateRows() {
    layers_.rowsTouched();
    viewport()->update();
}

bool ThreadView::event(QEvent* event) {
    // The strip above short threads belongs to the frame, not the viewport: the backdrop goes there too.
    if (event->type() == QEvent::Paint && bottomGap_ > 0) {
        QPainter painter(this);
        paintBackdrop(painter, {});
    }
    // Whatever reaches the view may change what its rows show; only its paint does not.
    if (event->type() != QEvent::Paint)
        layers_.rowsTouched();
    return QListView::event(event);
}

bool ThreadView::viewportEvent(QEvent* event) {
    // Tooltips follow the pointer's rest on their own, shorter delay (followToolTip).
    if (event->type() == QEvent::ToolTip)
        return true;
    if (event->type() != QEvent::Paint)
        layers_.rowsTouched();
    return QListView::viewportEvent(event);
}

// --- anchoring ---

void ThreadView::recordAnchor() {
    auto* bar = verticalScrollBar();
    pinned_ = bar->value() >= bar->maximum();
    if (pinned_) {
        anchor_ = QPersistentModelIndex();
        return;
    }
    const QModelIndex lowest = indexAt(QPoint(viewport()->width() / 2, viewport()->height() - 1));
    if (!lowest.isValid())
        return;
    anchor_ = lowest;
    anchorFromBottom_ = viewport()->height() - visualRect(lowest).bottom();
}

void ThreadView::restoreAnchor() {
    auto* bar = verticalScrollBar();
    if (pinned_) {
        bar->setValue(bar->maximum());
    } else if (anchor_.isValid()) {
        const int now = viewport()->height() - visualRect(anchor_).bottom();
        bar->setValue(bar->value() + (anchorFromBottom_ - now));
    }
}

void ThreadView::updateBottomGap() {
    const int gap = std::max(0, height() - contentsSize().height());
    if (gap == bottomGap_)
        return;
    bottomGap_ = gap;
    setViewportMargins(0, gap, 0, 0);
}

void ThreadView::updateGeometries() {
    ++geometryUpdates_;
    layers_.rowsTouched();
    restoring_ = true;
    QListView::updateGeometries();
    updateBottomGap();
    restoreAnchor();
    restoring_ = false;
    Q_EMIT visibleRowsChanged();
    Q_EMIT settled();
}

void ThreadView::resizeEvent(QResizeEvent* event) {
    QAbstractItemView::resizeEvent(event);
    if (event->size().width() != event->oldSize().width())
        doItemsLayout();
}

void ThreadView::scrollContentsBy(int dx, int dy) {
    layers_.rowsTouched();
    QListView::scrollContentsBy(dx, dy);
    scrollOffset_ += dy;
    lastStep_ += dy;
}

// The list's own hover tracking asks the X server where the pointer is at every scroll step; the rows'
// hover follows the pointer's own moves (mouseMoveEvent), and the model fetches nothing by itself.
void ThreadView::verticalScrollbarValueChanged(int) {}

bool ThreadView::isAtBottom() const {
    return visibleListRange().second == 0;
}

std::pair<int, int> ThreadView::visibleListRange() const {
    const int rows = model_.rowCount();
    if (rows == 0)
        return {-1, -1};
    const int x = viewport()->width() / 2;
    QModelIndex top = indexAt(QPoint(x, 0));
    QModelIndex bottom = indexAt(QPoint(x, viewport()->height() - 1));
    const int topRow = top.isValid() ? top.row() : 0;
    const int bottomRow = bottom.isValid() ? bottom.row() : rows - 1;
    return {ThreadModel::listIndex(topRow, rows), ThreadModel::listIndex(bottomRow, rows)};
}

void ThreadView::animateTo(int value, std::chrono::milliseconds duration, bool pinAtEnd) {
    if (scrollAnimation_)
        scrollAnimation_->stop();
    auto* animation = new QPropertyAnimation(verticalScrollBar(), "value", this);
    animation->setDuration(int(duration.count()));
    animation->setStartValue(verticalScrollBar()->value());
    animation->setEndValue(value);
    animation->setEasingCurve(pinAtEnd ? QEasingCurve(QEasingCurve::OutCubic) : jumpScrollCurve());
    connect(animation, &QPropertyAnimation::finished, this, [this, pinAtEnd] {
        if (pinAtEnd)
            verticalScrollBar()->setValue(verticalScrollBar()->maximum());
        recordAnchor();
        Q_EMIT visibleRowsChanged();
    });
    scrollAnimation_ = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void ThreadView::scrollToBottom(bool animated) {
    executeDelayedItemsLayout();
    if (!animated) {
        pinned_ = true;
        verticalScrollBar()->setValue(verticalScrollBar()->maximum());
        return;
    }
    animateTo(verticalScrollBar()->maximum(), kScrollToBottomDuration, true);
}

void ThreadView::scrollToRow(int modelRow, bool animated) {
    executeDelayedItemsLayout();
    const QModelIndex index = model_.index(modelRow);
    if (!index.isValid())
        return;
    // The list reads from the bottom up: the row's bottom goes a tenth of the height above the bottom edge.
    QScrollBar* bar = verticalScrollBar();
    const int bounded = jumpScrollValue(visualRect(index), viewport()->height(), bar->value(), bar->minimum(),
                                        bar->maximum(), JumpOptions{}.alignment);
    if (!animated) {
        verticalScrollBar()->setValue(bounded);
        return;
    }
    animateTo(bounded, kScrollToMessageDuration, false);
}

void ThreadView::flash(const QString& key, std::chrono::milliseconds duration) {
    changeViewState(key, [](BubbleViewState& view) { view.jumpHighlighted = true; });
    QTimer::singleShot(duration, this, [this, key] {
        changeViewState(key, [](BubbleViewState& view) { view.jumpHighlighted = false; });
    });
}

// --- view state ---

void ThreadView::changeViewState(const QString& key, const std::function<void(BubbleViewState&)>& change) {
    change(views_[key]);
    layouts_.forget(key, false);
    const int row = model_.rowOf(key);
    if (row >= 0) {
        // A change that alters the height (a code block cannot; a hover should not) asks for a new size.
        delegate_->resize(model_.index(row));
        updateRows(visualRect(model_.index(row)));
    }
}

void ThreadView::setHovered(const QString& key) {
    if (key == hoveredKey_)
        return;
    const QString previous = std::exchange(hoveredKey_, key);
    if (!previous.isEmpty())
        changeViewState(previous, [](BubbleViewState& view) { view.hovered = false; });
    if (!key.isEmpty())
        changeViewState(key, [](BubbleViewState& view) { view.hovered = true; });
    moveBar(previous, false);
    moveBar(key, true);
}

// --- hover motions ---

void ThreadView::moveBar(const QString& key, bool open) {
    if (key.isEmpty())
        return;
    const double target = open ? 1.0 : 0.0;
    motions_.moveTo(slotName(key), 0.0, target, kHoverSlotDuration, QEasingCurve::OutCubic);
    motions_.moveTo(fadeName(key), 0.0, target, kHoverFadeDuration, QEasingCurve::Linear);
}

BubbleBarMotion ThreadView::barMotion(const QString& key) const {
    const double resting = viewState(key).hovered ? 1.0 : 0.0;
    return {motions_.value(slotName(key), resting), motions_.value(fadeName(key), resting)};
}

double ThreadView::pillScale(const QString& key, const QString& emoji) const {
    return motions_.value(pillName(key, emoji), 1.0);
}

double ThreadView::pillOwnTint(const QString& key, const QString& emoji) const {
    const auto row = ownPills_.find(key);
    const bool own = row != ownPills_.end() && row->value(emoji);
    return motions_.value(pillName(key, emoji, kOwnMotion), own ? 1.0 : 0.0);
}

// A pill that stays while it becomes or stops being the user's own changes colour; a new pill shows as it is.
// Rows are followed as they come or change (followRows); every row only for another client or after rows
// moved or were reset, so a page costs its own rows.
void ThreadView::followOwnReactions() {
    const std::int64_t clientId = layouts_.environment().clientId;
    const bool sameClient = clientId == ownPillsClient_;
    if (sameClient && !followAllPills_)
        return;
    const auto before = std::exchange(ownPills_, {});
    ownPillsClient_ = clientId;
    followAllPills_ = false;
    for (int i = 0; i < model_.rowCount(); ++i)
        followRowReactions(model_.row(i), sameClient ? &before : nullptr);
}

// The pills of rows that came or changed, unless every row is to be looked at anyway.
void ThreadView::followRows(int first, int last) {
    if (followAllPills_ || layouts_.environment().clientId != ownPillsClient_)
        return;
    for (int i = first; i <= last; ++i) followRowReactions(model_.row(i), &ownPills_);
}

// The row's pills and whose they are; against `before`, the pills that changed hands start their motion.
void ThreadView::followRowReactions(const ThreadRow& row,
                                    const QHash<QString, QHash<QString, bool>>* before) {
    if (!row.message || row.message->reactionsMap.empty()) {
        ownPills_.remove(row.key);
        return;
    }
    const auto was =
        before ? before->constFind(row.key) : QHash<QString, QHash<QString, bool>>::const_iterator();
    const bool known = before && was != before->constEnd();
    QHash<QString, bool> pills;
    for (const auto& [emojiText, reaction] : row.message->reactionsMap) {
        const QString emoji = QString::fromStdString(emojiText);
        const bool own = reactedByClient(reaction, ownPillsClient_);
        pills.insert(emoji, own);
        if (!known)
            continue;
        const auto pill = was->constFind(emoji);
        if (pill == was->constEnd() || *pill == own)
            continue;
        movedPills_[row.key].insert(emoji);
        motions_.moveTo(pillName(row.key, emoji, kOwnMotion), *pill ? 1.0 : 0.0, own ? 1.0 : 0.0,
                        kPillTintDuration, QEasingCurve::Linear);
    }
    ownPills_.insert(row.key, std::move(pills));
}

void ThreadView::setHoveredPill(const QString& key, const QString& emoji) {
    const std::pair<QString, QString> now{key, emoji};
    if (now == hoveredPill_)
        return;
    const auto previous = std::exchange(hoveredPill_, now);
    movePill(previous.first, previous.second);
    movePill(key, emoji);
    if (emoji.isEmpty())
        viewport()->unsetCursor();
    else
        viewport()->setCursor(Qt::PointingHandCursor);
}

// Pressed wins over hovered; leaving the pill clears both.
void ThreadView::movePill(const QString& key, const QString& emoji) {
    if (key.isEmpty() || emoji.isEmpty())
        return;
    const bool hovered = hoveredPill_ == std::pair{key, emoji};
    const bool pressed = hovered && pressedKey_ == key && pressed_.element == BubbleElement::reaction &&
                         pressed_.emoji == emoji;
    const double target = pressed ? kPillPressedScale : (hovered ? kPillHoveredScale : 1.0);
    if (target != 1.0 || hovered)
        movedPills_[key].insert(emoji);
    motions_.moveTo(pillName(key, emoji), 1.0, target, kPillScaleDuration, QEasingCurve::OutBack);
    motions_.moveTo(pillName(key, emoji, kHoverMotion), 0.0, hovered ? 1.0 : 0.0, kPillTintDuration,
                    QEasingCurve::Linear);
}

void ThreadView::onMotionStepped(const QString& name) {
    const QString key = name.section(kNameSeparator, 0, 0);
    const QString emoji = name.section(kNameSeparator, 2);
    const auto atRest = [&] {
        return !motions_.running(pillName(key, emoji)) && motions_.value(pillName(key, emoji), 1.0) == 1.0 &&
               !motions_.running(pillName(key, emoji, kOwnMotion)) &&
               !motions_.running(pillName(key, emoji, kHoverMotion));
    };
    if (!emoji.isEmpty() && atRest()) {
        // Back at rest: the painter needs it no more.
        if (auto moved = movedPills_.find(key);
            moved != movedPills_.end() && moved->remove(emoji) && moved->isEmpty())
            movedPills_.erase(moved);
    }
    if (const int row = model_.rowOf(key); row >= 0)
        updateRows(visualRect(model_.index(row)));
}

// Rows that showed the block plain are laid out again with its colours; when it stays plain (the run was
// abandoned, the language unknown) they keep their layout.
void ThreadView::onCodeHighlighted(const QString& language, const QString& code) {
    const auto known = CodeHighlighter::instance().highlight(language, code);
    const bool plain = known && !*known;
    for (const QString& key : layouts_.codeSettled(language, code, plain)) {
        if (const int row = model_.rowOf(key); row >= 0) {
            delegate_->resize(model_.index(row));
            updateRows(visualRect(model_.index(row)));
        }
    }
}

// Changed rows are laid out again at once; the list is laid out again only when one of them changed its
// height (most changes, a file fetched or a flag, keep it), so such a state costs its rows, not the thread.
void ThreadView::dataChanged(const QModelIndex& first, const QModelIndex& last, const QList<int>& roles) {
    layers_.rowsTouched();
    followRows(first.row(), last.row());
    const ThreadLayouts::Width now = width();
    bool sameHeights = true;
    for (int i = first.row(); i <= last.row(); ++i) {
        const ThreadRow& row = model_.row(i);
        const std::optional<int> before = layouts_.exactHeight(row.key, now);
        layouts_.forget(row.key, true);
        if (sameHeights)
            sameHeights =
                before && layouts_.height(row, model_.state(), viewState(row.key), now).pixels == *before;
    }
    if (sameHeights) {
        // Repaints the rows; the list's own handler would lay out every row again.
        QAbstractItemView::dataChanged(first, last, roles);
        return;
    }
    ++rowChanges_;
    QListView::dataChanged(first, last, roles);
}

// --- gestures ---

ThreadView::RowHit ThreadView::rowAt(QPoint viewportPoint) {
    const QModelIndex index = indexAt(viewportPoint);
    if (!index.isValid())
        return {};
    const ThreadRow& row = model_.row(index.row());
    if (!row.message)
        return {index.row(), {}, nullptr};
    const BubbleLayout* layout = layouts_.layout(row, model_.state(), viewState(row.key), width());
    return {index.row(), QPointF(viewportPoint - visualRect(index).topLeft()), layout};
}

BubbleHooks ThreadView::hooksFor(const GetChatMessagesItem& message) const {
    BubbleHooks hooks;
    const ThreadGestureHooks& h = hooks_;
    if (h.openContextMenu)
        hooks.openContextMenu = [f = h.openContextMenu, message](QPoint p) {
            f(message, p);
        };
    if (h.reply)
        hooks.reply = [f = h.reply, message] {
            f(message);
        };
    if (h.react)
        hooks.react = [f = h.react, message](QPoint p) {
            f(message, p);
        };
    if (h.moreOptions)
        hooks.moreOptions = [f = h.moreOptions, message](QPoint p) {
            f(message, p);
        };
    if (h.quoteTapped)
        hooks.jumpTo = [f = h.quoteTapped, message](std::int64_t id) {
            f(message, id);
        };
    if (h.openLink)
        hooks.openLink = h.openLink;
    if (h.openAttachment)
        hooks.openAttachment = [f = h.openAttachment, message](int i) {
            f(message, i);
        };
    if (h.reactWith)
        hooks.reactWith = [f = h.reactWith, message](const QString& e) {
            f(message, e);
        };
    if (h.showReactionDetails)
        hooks.showReactionDetails = [f = h.showReactionDetails, message] {
            f(message);
        };
    return hooks;
}

bool ThreadView::gesture(QMouseEvent* event, BubbleGesture kind) {
    const RowHit hit = rowAt(event->position().toPoint());
    if (!hit.layout)
        return false;
    const GetChatMessagesItem message = *model_.row(hit.row).message;  // a hook may change the thread
    const QWidget* top = window();
    const QPoint centre = top->mapToGlobal(top->rect().center());
    return dispatchBubbleGesture(*hit.layout, message, kind, hit.point, event->globalPosition().toPoint(),
                                 centre, hooksFor(message));
}

void ThreadView::mouseMoveEvent(QMouseEvent* event) {
    const RowHit hit = rowAt(event->position().toPoint());
    const QString key = hit.layout ? model_.row(hit.row).key : QString();
    setHovered(key);
    // The row's layout now has its slot open: hit-test the element under the pointer on it.
    const RowHit open = hit.layout ? rowAt(event->position().toPoint()) : RowHit{};
    const BubbleHit element = open.layout ? hitTestBubble(*open.layout, open.point) : BubbleHit{};
    if (element.element != hoveredHit_.element || element.emoji != hoveredHit_.emoji) {
        hoveredHit_ = element;
        if (hit.layout)
            updateRows(visualRect(model_.index(hit.row)));
    }
    setHoveredPill(key, element.element == BubbleElement::reaction ? element.emoji : QString());
    followToolTip(event->position().toPoint(), event->globalPosition().toPoint());
}

void ThreadView::followToolTip(QPoint viewportPoint, QPoint globalPoint) {
    const RowHit hit = rowAt(viewportPoint);
    const QString text = hit.layout ? bubbleToolTip(*hit.layout, hit.point) : QString();
    toolTipAt_ = globalPoint;
    if (text == toolTipText_)
        return;
    toolTipText_ = text;
    QToolTip::hideText();
    if (text.isEmpty())
        toolTipTimer_.stop();
    else
        toolTipTimer_.start();
}

void ThreadView::leaveEvent(QEvent* event) {
    toolTipTimer_.stop();
    toolTipText_.clear();
    hoveredHit_ = {};
    setHoveredPill({}, {});
    setHovered({});
    QListView::leaveEvent(event);
}

void ThreadView::mousePressEvent(QMouseEvent* event) {
    const RowHit hit = rowAt(event->position().toPoint());
    pressedKey_ = hit.layout ? model_.row(hit.row).key : QString();
    pressed_ = hit.layout ? hitTestBubble(*hit.layout, hit.point) : BubbleHit{};
    if (!pressedKey_.isEmpty())
        updateRows(visualRect(model_.index(hit.row)));
    movePill(hoveredPill_.first, hoveredPill_.second);
}

void ThreadView::mouseReleaseEvent(QMouseEvent* event) {
    const QString pressed = std::exchange(pressedKey_, {});
    pressed_ = {};
    updateRows();
    movePill(hoveredPill_.first, hoveredPill_.second);
    if (event->button() != Qt::LeftButton || pressed.isEmpty())
        return;
    const QModelIndex index = indexAt(event->position().toPoint());
    if (!index.isValid() || model_.row(index.row()).key != pressed)
        return;
    gesture(event, BubbleGesture::click);
}

void ThreadView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        gesture(event, BubbleGesture::doubleClick);
}

void ThreadView::contextMenuEvent(QContextMenuEvent* event) {
    QMouseEvent synthetic(QEvent::MouseButtonRelease, QPointF(event->pos()), QPointF(event->globalPos()),
                          Qt::RightButton, Qt::NoButton, event->modifiers());
    gesture(&synthetic, BubbleGesture::secondaryClick);
}

void ThreadView::wheelEvent(QWheelEvent* event) {
    const QPoint delta = event->angleDelta();
    const bool sideways = delta.x() != 0 || (event->modifiers() & Qt::ShiftModifier);
    if (sideways) {
        const RowHit hit = rowAt(event->position().toPoint());
        const BubbleHit element = hit.layout ? hitTestBubble(*hit.layout, hit.point) : BubbleHit{};
        if (element.element == BubbleElement::codeBlock) {
            const int step = delta.x() != 0 ? delta.x() : delta.y();
            const QString key = model_.row(hit.row).key;
            // The layout clamps the offset; keep the clamped value so scrolling back starts at once.
            double clamped = 0;
            int seen = 0;
            for (const auto& item : hit.layout->content) {
                if (!item.code)
                    continue;
                if (seen++ == element.index)
                    clamped =
                        std::clamp(item.code->scroll - step / 2.0, 0.0,
                                   std::max(0.0, item.code->contentWidth - item.code->viewport.width()));
            }
            changeViewState(key, [&](BubbleViewState& view) {
                if (view.codeScroll.size() <= std::size_t(element.index))
                    view.codeScroll.resize(element.index + 1);
                view.codeScroll[element.index] = clamped;
            });
            event->accept();
            return;
        }
    }
    QListView::wheelEvent(event);
}

}  // namespace tandrell::chat::screens
