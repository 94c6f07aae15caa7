/*
 * Turns the chat engine's state into one of four faces: loading, empty, nothing found, or the
 * list. Each state arrives in onState, which skips it if the list's inputs are unchanged, places
 * only the changed rows if it can, and otherwise rebuilds everything; shown_ holds the state last
 * drawn for that comparison. Clicks, menu choices and scrolling only call the engine, whose
 * changes come back through onState, while the filter text lives here and leads to a rebuild
 * directly. Work that outlasts a frame or a load checks a token of lifetime_ before it touches the
 * pane.
 */
#include "chat/screens/pane/chat_list_pane.h"

#include "accounts/auth_cubit.h"
#include "chat/engine/chat_cubit.h"
#include "chat/screens/pane/chat_list_delegate.h"
#include "chat/screens/pane/chat_list_header.h"
#include "chat/screens/pane/chat_list_model.h"
#include "platform/async/spawn.h"
#include "platform/ui/anchored_menu.h"
#include "platform/ui/circular_spinner.h"
#include "platform/ui/frame_hooks.h"
#include "platform/ui/image_loader.h"
#include "platform/ui/language_change.h"
#include "platform/ui/svg_icon.h"
#include "shell/i18n/translations.h"
#include "shell/theme/app_colors_context.h"

#include <QtCore/QEvent>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListView>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QVBoxLayout>

#include <map>

namespace tandrell::chat::screens {
namespace {

// The values are the page indexes in faces_, so the constructor must add the pages in this order.
enum Face { kLoadingFace, kEmptyFace, kEmptySearchFace, kListFace };

// The fields the list shows; other changes of the chat state leave it as it is.
bool sameListInputs(const ChatState& a, const ChatState& b) {
    // A state field that the rows come to depend on has to be compared here too, or onState
    // returns early and its change is not drawn.
    return a.isConversationsLoading == b.isConversationsLoading && a.conversations == b.conversations &&
           a.selectedConversation == b.selectedConversation && a.typingMap == b.typingMap &&
           a.isLoadingMoreConversations == b.isLoadingMoreConversations &&
           a.failedMessageIds == b.failedMessageIds;
}

// Takes the items over as children of the new face, so they may be created without a parent. The
// equal stretches above and below keep them in the middle.
QWidget* centred(QWidget* parent, std::initializer_list<QWidget*> items) {
    auto* face = new QWidget(parent);
    auto* column = new QVBoxLayout(face);
    column->addStretch(1);
    for (QWidget* item : items) {
        item->setParent(face);
        column->addWidget(item, 0, Qt::AlignHCenter);
    }
    column->addStretch(1);
    return face;
}

}  // namespace

// An empty `now` falls back to the real clock, and `auth` may be null. The faces, model and
// delegate must all exist before the first onState, which fills them.
ChatListPane::ChatListPane(ChatCubit& chat, accounts::AuthCubit* auth, Clock now, QWidget* parent)
    : QWidget(parent), chat_(chat), auth_(auth), now_(now ? std::move(now) : Clock(&core::DateTime::now)) {
    setObjectName(QStringLiteral("ChatListPane"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    header_ = new ChatListHeader(this);
    column->addWidget(header_);
    faces_ = new QStackedWidget(this);
    column->addWidget(faces_, 1);

    // The spinner starts with an invalid colour and gets the accent colour from applyColors.
    faces_->addWidget(centred(faces_, {new platform::ui::CircularSpinner(QColor(), 3.0, 32)}));
    emptyText_ = new QLabel;
    emptyText_->setObjectName(QStringLiteral("NoConversationsText"));
    emptyText_->setWordWrap(true);
    emptyText_->setAlignment(Qt::AlignCenter);
    faces_->addWidget(centred(faces_, {emptyText_}));
    faces_->addWidget(buildEmptySearch());

    list_ = new QListView(faces_);
    list_->setObjectName(QStringLiteral("ChatList"));
    list_->setFrameShape(QFrame::NoFrame);
    list_->setUniformItemSizes(false);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The view keeps no selection of its own: the selected conversation is part of the chat state
    // and reaches the rows from there.
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    list_->setMouseTracking(true);
    // Opaque, in the colour it sits on: a scroll then moves the rows already painted and paints only those
    // coming into view, not every row and the widgets behind the list again.
    list_->viewport()->setBackgroundRole(QPalette::Window);
    list_->viewport()->setAutoFillBackground(true);
    model_ = new ChatListModel(this);
    delegate_ = new ChatListDelegate(
        *model_, [this](const QString& url, int diameter) { return avatar(url, diameter); }, this);
    list_->setModel(model_);
    list_->setItemDelegate(delegate_);
    // A scroll area receives its mouse events on the viewport, so a filter on list_ itself would
    // not see the right click.
    list_->viewport()->installEventFilter(this);
    faces_->addWidget(list_);

    connect(list_, &QListView::clicked, this, &ChatListPane::select);
    connect(list_->verticalScrollBar(), &QScrollBar::valueChanged, this, &ChatListPane::onScroll);
    connect(header_, &ChatListHeader::openSearchRequested, this, &ChatListPane::openSearch);
    connect(header_, &ChatListHeader::closeSearchRequested, this, &ChatListPane::closeSearch);
    connect(header_, &ChatListHeader::filterChanged, this, &ChatListPane::setFilter);

    changes_ = chat_.listen([this](const ChatState& state) { onState(state); });
    platform::ui::onLanguageChange(this, [this] { retranslate(); });
    // Draws the present state at once instead of waiting for the engine's next change.
    onState(chat_.state());

    // The first page, presence and subscriptions, once the pane has been painted and while it is still shown.
    ChatCubit* engine = &chat_;
    platform::ui::FrameHooks::afterFirstFrame(this, [engine] {
        platform::async::spawn(engine->activateConversations(true), "activateConversations");
    });
}

ChatListPane::~ChatListPane() {
    // Ended before the members and child widgets are destroyed, so that a callback or load still
    // pending finds its token gone.
    lifetime_.end();
}

QWidget* ChatListPane::buildEmptySearch() {
    auto* iconLabel = new QLabel;
    // applyColors finds the label by this name to give it its tinted picture, so the two must
    // match.
    iconLabel->setObjectName(QStringLiteral("SearchOffIcon"));
    emptySearchText_ = new QLabel;
    emptySearchText_->setObjectName(QStringLiteral("NoSearchResultsText"));
    emptySearchText_->setWordWrap(true);
    emptySearchText_->setAlignment(Qt::AlignCenter);
    auto* clear = new QPushButton;
    clear->setObjectName(QStringLiteral("ClearSearchButton"));
    clear->setFlat(true);
    clear->setCursor(Qt::PointingHandCursor);
    // Closes the search altogether, the field included, rather than only emptying the text.
    connect(clear, &QPushButton::clicked, this, &ChatListPane::closeSearch);
    clearSearch_ = clear;
    return centred(faces_, {iconLabel, emptySearchText_, clear});
}

QString ChatListPane::face() const {
    switch (faces_->currentIndex()) {
        case kLoadingFace:
            return QStringLiteral("loading");
        case kEmptyFace:
            return QStringLiteral("empty");
        case kEmptySearchFace:
            return QStringLiteral("emptySearch");
        default:
            return QStringLiteral("list");
    }
}

// The text for no results contains the query, so this must run after each change of query_ and not
// only after a change of language.
void ChatListPane::retranslate() {
    emptyText_->setText(shell::I18nContextX::t(this, QStringLiteral("noConversationsFound")));
    emptySearchText_->setText(shell::I18nContextX::t(this, QStringLiteral("noSearchResultsFor"),
                                                     {{QStringLiteral("query"), query_}}));
    static_cast<QPushButton*>(clearSearch_)
        ->setText(shell::I18nContextX::t(this, QStringLiteral("clearSearch")));
}

void ChatListPane::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        applyColors();
}

void ChatListPane::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    applyColors();  // the theme of the tree it was placed in
}

void ChatListPane::applyColors() {
    const auto& colors = shell::AppColorsContext::appColorsOrLight(this);
    const QString secondary =
        QStringLiteral("color: %1; font-size: 14px;").arg(shell::cssColor(colors.textSecondary));
    emptyText_->setStyleSheet(secondary);
    emptySearchText_->setStyleSheet(secondary);
    if (auto* off = faces_->findChild<QLabel*>(QStringLiteral("SearchOffIcon"))) {
        off->setPixmap(platform::ui::SvgIcon::pixmap(QStringLiteral(":/icons/filled_search_off.svg"),
                                                     colors.textSecondary, 40));
    }
    static_cast<QPushButton*>(clearSearch_)
        ->setStyleSheet(QStringLiteral("color: %1; font-weight: 600;").arg(shell::cssColor(colors.accent)));
    if (auto* spinner = faces_->findChild<platform::ui::CircularSpinner*>())
        spinner->setColor(colors.accent);
    // The rows are painted, not styled, so new colours show only after a repaint.
    list_->viewport()->update();
}

void ChatListPane::onState(const ChatState& state) {
    // Set ahead of the comparison, so the badge is brought up to date even when the rows are left
    // alone.
    header_->setUnreadCount(state.totalUnreadCount());
    if (shown_ && sameListInputs(*shown_, state))
        return;
    // shown_ must still hold the old state here, as the changes are found against it; it is
    // replaced before rebuild, which reads the new state from it.
    const bool placed = shown_ && placeChangedRows(*shown_, state);
    shown_ = state;
    if (placed) {
        afterRowsChanged();
    } else {
        rebuild();
    }
}

// Places only the rows whose inputs differ between the two states; false when the list must be built whole.
bool ChatListPane::placeChangedRows(const ChatState& before, const ChatState& next) {
    const core::DateTime now = now_();
    // Under a filter the list lacks rows, so a place in it cannot be worked out; loading, and a
    // list that was empty, involve another face. Changed failed ids are not traced to their
    // conversations. Rows are also built with the time of their making, so after
    // kWholeListRefreshMicros all of them are made anew.
    if (!query_.isEmpty() || before.isConversationsLoading || next.isConversationsLoading ||
        before.conversations.empty() || before.failedMessageIds != next.failedMessageIds ||
        now.microsecondsSinceEpoch() - builtWholeAt_.microsecondsSinceEpoch() >= kWholeListRefreshMicros) {
        return false;
    }
    // No result at all leads to a whole build, whereas a result without entries goes on, since
    // typing or the selection may still have changed.
    const auto changed = next.conversations.changedSince(before.conversations);
    if (!changed)
        return false;
    // By conversation id, its place in the engine's map.
    std::map<std::int64_t, std::size_t> touched;
    // emplace does not overwrite, so the engine's current places, entered first, win over the
    // older listedAt that touch would add for the same id.
    for (const auto& [place, id] : *changed) touched.emplace(id, place);
    const auto touch = [&](std::int64_t id) {
        const int listed = model_->indexOf(id);
        if (listed >= 0)
            touched.emplace(id, model_->row(listed).listedAt);
    };
    // Typing is compared by key alone: ids that vanished are touched here, those that appeared in
    // the next loop.
    for (const auto& [id, typing] : before.typingMap) {
        if (!next.typingMap.contains(id))
            touch(id);
    }
    for (const auto& [id, typing] : next.typingMap) {
        if (!before.typingMap.contains(id))
            touch(id);
    }
    const auto selectedId = [](const ChatState& state) {
        // The loader's id stands for no selection, so going from none to conversation 5 touches 5.
        // An id without a conversation in `next` is dropped where the rows are made.
        return state.selectedConversation ? state.selectedConversation->id : kLoaderRowId;
    };
    if (selectedId(before) != selectedId(next)) {
        touch(selectedId(before));
        touch(selectedId(next));
    }
    const std::int64_t clientId = auth_ != nullptr ? auth_->state().clientId.value_or(0) : 0;
    std::vector<ChatListRow> rows;
    for (const auto& [id, place] : touched) {
        if (const GetChatItem* conversation = next.conversations.find(id))
            rows.push_back(chatListRow(*conversation, next, clientId, now, place));
    }
    model_->placeRows(rows);
    model_->setLoaderRow(next.isLoadingMoreConversations);
    return true;
}

void ChatListPane::rebuild() {
    if (!shown_)
        return;
    const ChatState& state = *shown_;
    // While loading, only the face changes. The model keeps its rows, and the first state after
    // loading is built whole because placeChangedRows declines it.
    if (state.isConversationsLoading) {
        faces_->setCurrentIndex(kLoadingFace);
        return;
    }
    // The client id counts as 0 when there is no auth cubit or its state has none.
    const std::int64_t clientId = auth_ != nullptr ? auth_->state().clientId.value_or(0) : 0;
    const core::DateTime now = now_();
    std::vector<ChatListRow> rows = chatListRows(state, query_, clientId, now);
    // Having no conversations comes before finding none, so a query typed over an empty list still
    // shows the empty face.
    if (state.conversations.empty()) {
        faces_->setCurrentIndex(kEmptyFace);
    } else if (rows.empty() && !query_.isEmpty()) {
        faces_->setCurrentIndex(kEmptySearchFace);
    } else {
        faces_->setCurrentIndex(kListFace);
    }
    model_->setRows(std::move(rows));
    // Only whole builds restart the interval, so a steady stream of small changes cannot put off
    // the renewal of all rows.
    builtWholeAt_ = now;
    afterRowsChanged();
}

// The face must be chosen before this runs, since further pages are asked for only while the list
// is in front.
void ChatListPane::afterRowsChanged() {
    syncLoaderRow();
    if (faces_->currentIndex() == kListFace)
        loadMoreIfNotScrollable();
    Q_EMIT listBuilt();
}

void ChatListPane::syncLoaderRow() {
    const int last = model_->rowCount() - 1;
    if (last < 0 || !model_->row(last).loader)
        return;
    const QModelIndex index = model_->index(last);
    // This runs after each change of the rows; a spinner already in place is kept, so its
    // animation does not start over.
    if (list_->indexWidget(index) != nullptr)
        return;
    const auto& colors = shell::AppColorsContext::appColorsOrLight(this);
    auto* holder = new QWidget;
    auto* layout = new QVBoxLayout(holder);
    layout->addWidget(new platform::ui::CircularSpinner(colors.accent, 2.5, 24, holder), 0, Qt::AlignCenter);
    // The view takes ownership of the holder and deletes it together with its row, which is why it
    // was made without a parent.
    list_->setIndexWidget(index, holder);
}

void ChatListPane::setFilter(const QString& text) {
    // Text of blanks alone becomes an empty query and lists everything.
    query_ = text.trimmed();
    retranslate();
    rebuild();
}

void ChatListPane::openSearch() {
    searching_ = true;
    header_->setSearching(true);
    QLineEdit* field = header_->filterField();
    // The field has only just been made visible, so the focus waits for the next frame.
    platform::ui::FrameHooks::afterNextFrame(field, [field] { field->setFocus(Qt::OtherFocusReason); });
}

void ChatListPane::closeSearch() {
    // With text in the field this already runs setFilter through filterChanged. With an empty
    // field no signal comes, so the steps below do not count on it.
    header_->clearFilter();
    query_.clear();
    searching_ = false;
    header_->setSearching(false);
    header_->filterField()->clearFocus();
    retranslate();
    rebuild();
}

// Before the list is shown and has a height, a scroll maximum of 0 says nothing about how much it
// holds.
bool ChatListPane::scrollMetricsReady() const {
    return list_->isVisible() && list_->viewport()->height() > 0;
}

void ChatListPane::onScroll() {
    if (!scrollMetricsReady())
        return;
    const QScrollBar* bar = list_->verticalScrollBar();
    // A list whose whole scroll range is shorter than kLoadMoreDistance meets this at any
    // position.
    if (bar->value() >= bar->maximum() - kLoadMoreDistance) {
        platform::async::spawn(chat_.loadMoreConversations(), "loadMoreConversations");
    }
}

// A list too short to scroll sends no scroll events, so onScroll would never ask for its next
// page. Each page that arrives leads back here through afterRowsChanged, until the list scrolls or
// the engine has no more. The check waits a frame because the scroll range follows from the
// layout.
void ChatListPane::loadMoreIfNotScrollable() {
    auto alive = lifetime_.token();
    platform::ui::FrameHooks::afterNextFrame(list_, [this, alive] {
        if (alive)
            loadMoreIfNotScrollableAfterFrame(0);
    });
}

// The face and visibility are tested again because frames have passed since the call. Without
// usable metrics it tries anew each frame: attempts run from 0 to kUnscrollableRetries, so it
// looks at most kUnscrollableRetries + 1 times.
void ChatListPane::loadMoreIfNotScrollableAfterFrame(int attempt) {
    if (!isVisible() || faces_->currentIndex() != kListFace)
        return;
    if (scrollMetricsReady()) {
        const ChatState& state = chat_.state();
        if (!state.isLoadingMoreConversations && state.hasMoreConversations &&
            list_->verticalScrollBar()->maximum() <= 0) {
            platform::async::spawn(chat_.loadMoreConversations(), "loadMoreConversations");
        }
        return;
    }
    if (attempt >= kUnscrollableRetries)
        return;
    auto alive = lifetime_.token();
    platform::ui::FrameHooks::afterNextFrame(list_, [this, alive, attempt] {
        if (alive)
            loadMoreIfNotScrollableAfterFrame(attempt + 1);
    });
}

void ChatListPane::select(const QModelIndex& index) {
    if (!index.isValid())
        return;
    const ChatListRow& row = model_->row(index.row());
    if (row.loader)
        return;
    // A row has only the id, so the conversation is looked up in the engine's current state; if it
    // has gone, the click does nothing.
    if (const GetChatItem* conversation = chat_.state().conversations.find(row.id)) {
        chat_.selectConversation(*conversation);
    }
}

bool ChatListPane::eventFilter(QObject* watched, QEvent* event) {
    if (watched == list_->viewport() && event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::RightButton) {
            // The event's position is in viewport coordinates, which is what indexAt expects. Only
            // a menu opened on a conversation consumes the event; the loader row and the empty
            // area pass it on.
            const QModelIndex index = list_->indexAt(mouse->position().toPoint());
            if (index.isValid() && !model_->row(index.row()).loader) {
                showContextMenu(model_->row(index.row()).id, mouse->globalPosition().toPoint());
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ChatListPane::showContextMenu(std::int64_t conversationId, QPoint globalPoint) {
    const GetChatItem* conversation = chat_.state().conversations.find(conversationId);
    if (conversation == nullptr)
        return;
    const auto& colors = shell::AppColorsContext::appColorsOrLight(this);
    const QColor tint = colors.textPrimary;
    // The entries' texts are the system's own English words.
    QList<platform::ui::MenuEntry> entries{
        platform::ui::MenuEntry::row(
            QStringLiteral("pin"), conversation->isPinned ? QStringLiteral("Unpin") : QStringLiteral("Pin"),
            platform::ui::SvgIcon::icon(conversation->isPinned
                                            ? QStringLiteral(":/icons/filled_push_pin.svg")
                                            : QStringLiteral(":/icons/outlined_push_pin.svg"),
                                        tint, 20)),
        platform::ui::MenuEntry::row(
            QStringLiteral("mute"), conversation->isMuted ? QStringLiteral("Unmute") : QStringLiteral("Mute"),
            platform::ui::SvgIcon::icon(conversation->isMuted
                                            ? QStringLiteral(":/icons/filled_notifications_off.svg")
                                            : QStringLiteral(":/icons/filled_notifications.svg"),
                                        tint, 20)),
    };
    auto* menu = platform::ui::AnchoredMenu::openAt(this, globalPoint, entries,
                                                    platform::ui::MenuLook::fromPalette(palette()));
    ChatCubit* engine = &chat_;
    // The id is captured rather than the pointer, because the state may have changed by the time
    // the menu closes. With the pane as context, the connection ends with it.
    connect(menu, &platform::ui::AnchoredMenu::finished, this,
            [engine, conversationId](const QString& value) {
                // The values are the ids given to the entries above; any other value does nothing.
                if (value == QLatin1String("pin"))
                    platform::async::spawn(engine->togglePin(conversationId), "togglePin");
                if (value == QLatin1String("mute"))
                    platform::async::spawn(engine->toggleMute(conversationId), "toggleMute");
            });
}

// Serves the delegate while it paints, so it must not wait: it returns the cached picture or a
// null image and leaves the loading to a coroutine.
QImage ChatListPane::avatar(const QString& url, int diameter) {
    const QUrl address(url);
    const QSize size(diameter, diameter);
    if (auto image = platform::ui::ImageLoader::instance().cached(address, size))
        return *image;
    // The insert succeeds only the first time a url is seen, so repaints during a load do not
    // start another.
    if (requestedAvatars_.insert(url).second) {
        platform::async::spawn(loadAvatar(address, size), "chat list avatar");
    }
    return {};
}

// The parameters are taken by value because the coroutine outlives the call that started it, and
// references could dangle across the wait.
QCoro::Task<void> ChatListPane::loadAvatar(QUrl url, QSize size) {
    auto alive = lifetime_.token();
    co_await platform::ui::ImageLoader::instance().load(url, size);
    if (alive.gone("chat list avatar"))
        co_return;
    // The repaint makes the delegate ask avatar() again, which can now answer from the cache.
    list_->viewport()->update();
}

}  // namespace tandrell::chat::screens
