/*
 * Joins one conversation's thread, composer and voice recording to a shared chat engine. Engine
 * states come in through onState, which renders them into the thread and then decides on scrolling
 * and marking as read. Typed text, files and voice notes go the other way, through callbacks into
 * coroutines that call the engine. The reply and edit targets live here, and targetsChanged brings
 * the composer in line with them. Coroutines that touch the view after waiting take a lifetime
 * token first and check it on resuming. Paging and delayed read marking stay off until init has
 * finished.
 */
#include "chat/screens/conversation/conversation_view.h"

#include "accounts/auth_cubit.h"
#include "chat/engine/chat_cubit.h"
#include "chat/engine/session_failure.h"
#include "chat/screens/bubble/bubble_layout.h"
#include "chat/screens/composer/composer_field.h"
#include "chat/screens/composer/conversation_attachments.h"
#include "chat/screens/composer/file_drop_region.h"
#include "chat/screens/composer/message_input_bar.h"
#include "chat/screens/conversation/link_preview_loader.h"
#include "chat/screens/conversation/thread_view.h"
#include "chat/screens/voice/recording_strip.h"
#include "core/logging/logger_repository.h"
#include "platform/async/spawn.h"
#include "platform/ui/circular_spinner.h"
#include "platform/ui/frame_hooks.h"
#include "platform/ui/svg_icon.h"
#include "shell/i18n/translations.h"
#include "shell/theme/app_colors_context.h"
#include "shell/theme/color_utils.h"
#include "shell/widgets/forced_app_updater.h"

#include <QtCore/QEvent>
#include <QtCore/QFileInfo>
#include <QtCore/QHash>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QStackedLayout>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace tandrell::chat::screens {
namespace {

constexpr int kScrollButtonInset = 12;
constexpr int kScrollButtonIcon = 22;
constexpr int kScrollButtonPadding = 8;

std::string text(const QString& value) {
    return value.toStdString();
}

// The views alive per chat engine: the chats page and the "/conversation" page may both show one.
QHash<const ChatCubit*, int>& liveViews() {
    static QHash<const ChatCubit*, int> views;
    return views;
}

}  // namespace

ConversationView::ConversationView(ChatCubit& chat, accounts::AuthCubit& auth,
                                   ConversationViewOptions options, QWidget* parent)
    : QWidget(parent), chat_(chat), auth_(auth), options_(options) {
    // Arriving messages of the open conversation are marked read at once while this is set.
    ++liveViews()[&chat_];
    chat_.isChatScreenActive = true;
    markReadTimer_.setSingleShot(true);
    markReadTimer_.setInterval(options_.markReadDelay);
    connect(&markReadTimer_, &QTimer::timeout, this, [this] {
        platform::async::spawn(markAsReadNow("markMessagesAsRead failed: "), "markMessagesAsRead");
    });
    suppressTimer_.setSingleShot(true);
    suppressTimer_.setInterval(options_.suppressAutoScrollFor);
    connect(&suppressTimer_, &QTimer::timeout, this, [this] { suppressAutoScroll_ = false; });
    // The layout comes first: refreshEnvironment and render use the thread and the scroll button
    // without a null check.
    buildLayout();
    refreshEnvironment();
    // Taken before subscribing, so that a message already in the state does not count as newly
    // arrived and cause a scroll.
    lastNewMessage_ = chat_.state().newMessage;
    stateSubscription_ = chat_.listen([this](const ChatState& state) { onState(state); });
    render(chat_.state());
    // Loading starts once the view has been painted, so opening it does not wait for the first
    // page.
    platform::ui::FrameHooks::afterFirstFrame(
        this, [this] { platform::async::spawn(init(), "conversation view init"); });
}

ConversationView::~ConversationView() {
    // Ends the tokens before anything is torn down, so a coroutine resuming from here on finds the
    // view gone and leaves its members alone.
    lifetime_.end();
    // The composer stops its typing session and the recording its recorder as they go: both before the
    // members they reach.
    delete composer_.data();
    // The recording was built on *recorder_, so it has to go before the recorder.
    voiceRecording_.reset();
    recorder_.reset();
    // An older page still loading would leave the flag set for the next conversation.
    if (olderLoadPending_)
        chat_.setLoadingMoreMessages(false);
    // With two views on one engine the first to go brings the count from 2 to 1 and the flag stays
    // set; the last one clears it and drops the engine's entry.
    if (--liveViews()[&chat_] == 0) {
        liveViews().remove(&chat_);
        chat_.isChatScreenActive = false;
    }
}

// --- layout ---

void ConversationView::buildLayout() {
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(0);
    // Needs column_, where it inserts the header at position 0; the body added below then takes
    // the remaining height.
    buildStandInHeader();

    // The drop region: the thread and the composer.
    body_ = new QWidget(this);
    body_->setObjectName(QStringLiteral("conversationBody"));
    bodyColumn_ = new QVBoxLayout(body_);
    bodyColumn_->setContentsMargins(0, 0, 0, 0);
    bodyColumn_->setSpacing(0);
    column_->addWidget(body_, 1);

    // The update check at the top of the column, above the message area.
    bodyColumn_->addWidget(new shell::ForcedAppUpdater(body_));

    messageArea_ = new QWidget(body_);
    // The order of adding fixes the page numbers render uses: 0 is the thread, 1 the spinner.
    auto* stack = new QStackedLayout(messageArea_);
    stack->setContentsMargins(0, 0, 0, 0);
    thread_ = new ThreadView(messageArea_);
    new LinkPreviewLoader(*thread_);  // the thread owns it
    stack->addWidget(thread_);
    auto* spinnerBox = new QWidget(messageArea_);
    auto* centred = new QVBoxLayout(spinnerBox);
    spinner_ =
        new platform::ui::CircularSpinner(shell::AppColorsContext::themeOrLight(this).colorScheme.primary);
    centred->addWidget(spinner_, 0, Qt::AlignCenter);
    stack->addWidget(spinnerBox);
    bodyColumn_->addWidget(messageArea_, 1);

    // A child of the message area but not of its stack, so it floats over either page and
    // placeScrollButton has to position it by hand.
    auto* button = new QToolButton(messageArea_);
    button->setObjectName(QStringLiteral("scrollToBottom"));
    button->setFixedSize(kScrollButtonIcon + 2 * kScrollButtonPadding,
                         kScrollButtonIcon + 2 * kScrollButtonPadding);
    button->setIconSize({kScrollButtonIcon, kScrollButtonIcon});
    button->setCursor(Qt::PointingHandCursor);
    button->hide();
    connect(button, &QToolButton::clicked, this, [this] { scrollToBottom(); });
    scrollButton_ = button;

    buildComposer();
    connect(thread_, &ThreadView::visibleRowsChanged, this, &ConversationView::onVisibleRowsChanged);
    connect(thread_, &ThreadView::settled, this, &ConversationView::threadSettled);
}

void ConversationView::buildStandInHeader() {
    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("conversationHeader"));
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(16, 8, 8, 8);
    auto* title = new QLabel(header);
    title->setObjectName(QStringLiteral("conversationTitle"));
    QFont font = title->font();
    font.setPixelSize(18);
    font.setWeight(QFont::DemiBold);
    title->setFont(font);
    headerTitle_ = title;
    auto* close = new QToolButton(header);
    close->setObjectName(QStringLiteral("closeConversation"));
    close->setAutoRaise(true);
    close->setIcon(platform::ui::SvgIcon::icon(QStringLiteral(":/icons/filled_close.svg"),
                                               shell::AppColorsContext::themeOrLight(this).iconColor, 22));
    // This clears the engine's selection and nothing else; the view does not close itself.
    connect(close, &QToolButton::clicked, this, [this] { chat_.clearSelectedConversation(); });
    row->addWidget(title, 1);
    row->addWidget(close);
    header_ = header;
    column_->insertWidget(0, header);
}

void ConversationView::buildComposer() {
    ConversationAttachmentHooks hooks;
    // Asked when called rather than stored, so the answer follows the current reply target. It is
    // empty without a target, and also for one that has no server id yet.
    hooks.replyId = [this] {
        return replyingTo_ ? serverMessageId(*replyingTo_) : std::nullopt;
    };
    hooks.clearReplyingTo = [this] {
        clearReplyingTo();
    };
    hooks.scrollToBottom = [this] {
        scrollToBottom();
    };
    attachments_ = options_.picker ? new ConversationAttachments(chat_, this, hooks, options_.picker)
                                   : new ConversationAttachments(chat_, this, hooks);
    // Dropped files take the same path as pasted ones. The handler uses attachments_, which is why
    // that is created first.
    dropRegion_ = new FileDropRegion(body_, [this](std::vector<PickedFile> files) {
        return attachments_->handlePastedFiles(std::move(files));
    });

    MessageInputBarActions actions;
    actions.onSend = [this](QString typed) {
        return handlePostText(std::move(typed));
    };
    // Bound to the conversation this view was built for; the composer reports its last "stopped typing"
    // while it goes.
    const auto& open = chat_.state().selectedConversation;
    // Without an open conversation the typing callback stays unset. The id is copied, so selecting
    // another conversation later does not redirect the reports, and the engine is captured instead
    // of this view.
    if (open) {
        actions.onTypingChanged = [&chat = chat_, id = open->id](bool isTyping) {
            return chat.notifyTyping(id, isTyping);
        };
    }
    actions.onAttach = [this] {
        attachments_->toggleAttachmentModal();
    };
    actions.onCancelReply = [this] {
        clearReplyingTo();
    };
    actions.onPasteFiles = [this](std::vector<PickedFile> files) {
        return attachments_->handlePastedFiles(std::move(files));
    };
    // The three recording callbacks look up voiceRecording_ when they run; buildVoiceRecording
    // sets it at the end of this method, before the user can reach the buttons.
    actions.onRecord = [this] {
        platform::async::spawn(voiceRecording_->startRecording(), "voice note start");
    };
    actions.onCancelRecording = [this] {
        platform::async::spawn(voiceRecording_->cancelRecording(), "voice note cancel");
    };
    actions.onSendVoiceNote = [this] {
        platform::async::spawn(voiceRecording_->stopRecording(true), "voice note send");
    };
    auto* bar = new MessageInputBar(std::move(actions), body_);
    bar->setObjectName(QStringLiteral("composer"));
    composer_ = bar;
    bodyColumn_->addWidget(bar);
    // The bar is the receiver or context of these connections, so they end with it when another
    // composer takes its place.
    connect(this, &ConversationView::composerTextRequested, bar, &MessageInputBar::setText);
    connect(this, &ConversationView::composerFocusRequested, bar, &MessageInputBar::focusField);
    connect(this, &ConversationView::targetsChanged, bar, [this] { syncComposerTargets(); });
    syncComposerTargets();
    // Comes after composer_ is set, because the recording and its strip are both built on that
    // widget.
    buildVoiceRecording();
}

void ConversationView::buildVoiceRecording() {
    recorder_ = std::make_unique<platform::media::VoiceRecorder>(options_.recorder);
    VoiceNoteRecording::Services services;
    services.onVoiceNoteRecorded = [this](QString path, std::chrono::milliseconds duration) {
        return handleVoiceNoteSend(std::move(path), duration);
    };
    // The composer stops its typing session itself when the recording strip takes its place.
    services.focusTextField = [this] {
        if (MessageInputBar* bar = composer())
            bar->focusField();
    };
    services.dropFocus = [this] {
        if (MessageInputBar* bar = composer())
            bar->field()->clearFocus();
    };
    services.folder = options_.voiceFolder;
    services.tick = options_.voiceTick;
    voiceRecording_ = std::make_unique<VoiceNoteRecording>(*recorder_, composer_.data(), std::move(services));
    // As a child of the composer the strip is deleted with it, hence the check for null in
    // syncRecording.
    recordingStrip_ = new RecordingStrip(composer_.data());
    recordingStrip_->hide();
    connect(voiceRecording_.get(), &VoiceNoteRecording::changed, this, [this] { syncRecording(); });
}

void ConversationView::syncRecording() {
    MessageInputBar* bar = composer();
    if (!bar || !recordingStrip_)
        return;
    recordingStrip_->setDuration(voiceRecording_->duration());
    // Each change updates the duration, but the bar switches its layout only when recording begins
    // or ends, not on every tick.
    if (bar->isRecording() != voiceRecording_->isRecording())
        bar->setRecording(voiceRecording_->isRecording(), recordingStrip_.data());
}

void ConversationView::syncComposerTargets() {
    MessageInputBar* bar = composer();
    if (!bar)
        return;
    bar->setEditing(editingMessage_.has_value());
    bar->setReplyPreview(currentReplyPreview());
    bar->setHintText(composerHint());
}

MessageInputBar* ConversationView::composer() const {
    // Null once the slot is empty or holds a widget of another type. Callers then skip their work,
    // so a composer given to setComposer gets no hints, previews or recording strip from here.
    return qobject_cast<MessageInputBar*>(composer_.data());
}

void ConversationView::replaceSlot(QPointer<QWidget>& slot, QWidget* next, QVBoxLayout* layout,
                                   int position) {
    // Deletion is deferred because the request may come from the old widget's own event handler;
    // setHeader and setComposer hide it beforehand so it does not show meanwhile.
    if (slot)
        slot->deleteLater();
    if (slot == header_.data())
        headerTitle_ = nullptr;
    slot = next;
    // A null widget is allowed and leaves the slot empty.
    if (next)
        layout->insertWidget(position, next);
}

void ConversationView::setHeader(QWidget* header) {
    if (header_)
        header_->hide();
    replaceSlot(header_, header, column_, 0);
}

void ConversationView::setComposer(QWidget* composer) {
    if (composer_)
        composer_->hide();
    // The old composer may still be counted in the layout, so the new one lands behind it and is
    // last once it is gone.
    replaceSlot(composer_, composer, bodyColumn_, bodyColumn_->count());
}

void ConversationView::setGestureHooks(ThreadGestureHooks hooks) {
    thread_->setHooks(std::move(hooks));
}

void ConversationView::placeScrollButton() {
    const QSize size = scrollButton_->size();
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // The button is 22 + 2 * 8 = 38 pixels wide. In an area of 400 by 600 it sits at x = 400 - 12
    // - 38 = 350 and y = 550, or at x = 12 when the layout runs right to left.
    const int x = rtl ? kScrollButtonInset : messageArea_->width() - kScrollButtonInset - size.width();
    scrollButton_->move(x, messageArea_->height() - kScrollButtonInset - size.height());
    // The stack's pages are siblings of the button and would cover it if they came to lie above
    // it.
    scrollButton_->raise();
}

void ConversationView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeScrollButton();
}

void ConversationView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    const auto type = event->type();
    // The bubble environment and the button's colours are computed once and kept, so each of these
    // changes needs a fresh computation.
    if (type == QEvent::PaletteChange || type == QEvent::LayoutDirectionChange ||
        type == QEvent::LocaleChange || type == QEvent::FontChange || type == QEvent::LanguageChange)
        refreshEnvironment();
}

QString ConversationView::t(const char* key) const {
    return shell::I18nContextX::t(this, QString::fromLatin1(key));
}

void ConversationView::refreshEnvironment() {
    const auto& theme = shell::AppColorsContext::themeOrLight(this);
    // Without a signed-in client the environment is built with client id 0.
    const BubbleEnvironment env = ThreadView::environmentFor(this, auth_.state().clientId.value_or(0));
    thread_->setEnvironment(env);
    auto* button = static_cast<QToolButton*>(scrollButton_);
    button->setIcon(platform::ui::SvgIcon::icon(QStringLiteral(":/icons/filled_arrow_downward.svg"),
                                                theme.colorScheme.onSurface, kScrollButtonIcon));
    const QColor fill = shell::lerpColor(theme.colorScheme.surface, theme.colorScheme.onSurface, 0.16);
    // The radius is half the fixed width, 38 / 2 = 19, which makes the square button a circle.
    button->setStyleSheet(QStringLiteral("QToolButton { background: %1; border: none; border-radius: %2px; }")
                              .arg(shell::cssColor(fill))
                              .arg(button->width() / 2));
}

// --- states ---

void ConversationView::render(const ChatState& state) {
    auto* stack = static_cast<QStackedLayout*>(messageArea_->layout());
    // The spinner replaces the thread for loadingMessages alone; while an older page loads,
    // loadingMoreMessages is set and the thread stays visible.
    stack->setCurrentIndex(state.loadingMessages ? 1 : 0);
    thread_->apply(state);
    if (auto* title = qobject_cast<QLabel*>(headerTitle_))
        title->setText(QString::fromStdString(ChatCubit::getChatName(state.selectedConversation)));
    placeScrollButton();
}

void ConversationView::onState(const ChatState& state) {
    // Rendering comes first, so that the thread already has the new rows when the scroll and the
    // check for changed messages follow.
    render(state);
    if (state.newMessage != lastNewMessage_) {
        // Remembered even when the list is empty and nothing scrolls, so the same message does not
        // cause a scroll with a later state.
        lastNewMessage_ = state.newMessage;
        if (!state.selectedConversationMessages.empty())
            scrollToBottom();
    }
    if (reading_)
        watchForReading(state);
}

QCoro::Task<void> ConversationView::init() {
    auto alive = lifetime_.token();
    if (const auto& open = chat_.state().selectedConversation) {
        // Started but not awaited, so the first page does not wait for it.
        platform::async::spawn(chat_.activateConversation(open->id, true), "activateConversation");
    }
    // Messages that are already in the engine's state are shown as they are, without another load.
    if (chat_.state().selectedConversationMessages.empty()) {
        try {
            QCoro::Task<void> first = chat_.loadMessages();
            co_await first;
        } catch (...) {
            if (alive.gone("first page"))
                co_return;
            // The thread stays empty; paging and reading go on as for any thread.
            chat_.logger().warning("loadMessages on open failed: " + failureText(std::current_exception()));
        }
        if (alive.gone("first page"))
            co_return;
    }
    platform::async::spawn(markAsReadNow("markMessagesAsRead on open failed: "),
                           "markMessagesAsRead on open");
    chat_.logger().info("init called should be once");
    // Set only now, because a scroll position reported during the first load could otherwise ask
    // for an older page at the same time. The call right after covers a first page too short to
    // scroll, whose top is already visible.
    watchingPositions_ = true;
    onVisibleRowsChanged();
    reading_ = true;
    // Makes the next state count as changed whatever it holds, so one delayed marking follows the
    // immediate one above.
    sawState_ = false;
}

// The thread has just taken the state (render): it tells whether the messages changed.
void ConversationView::watchForReading(const ChatState& state) {
    // A state that leaves the messages as they were does not touch the timer, so a run of such
    // states cannot keep putting off the marking.
    const bool same = sawState_ && !thread_->threadModel().messagesChanged();
    if (!same) {
        chat_.logger().info("Messages loaded: " + std::to_string(state.selectedConversationMessages.size()));
        scheduleMarkAsRead();
    }
    sawState_ = true;
}

void ConversationView::scheduleMarkAsRead() {
    // Starting a running timer restarts it, so a burst of changes ends in one marking after
    // markReadDelay without another.
    markReadTimer_.start();
}

// The prefix is taken by value because it has to outlive the wait. A failure is logged and goes no
// further; a later change of the messages schedules a new attempt.
QCoro::Task<void> ConversationView::markAsReadNow(std::string failurePrefix) {
    auto alive = lifetime_.token();
    try {
        QCoro::Task<void> marking = chat_.markMessagesAsRead();
        co_await marking;
    } catch (...) {
        if (alive.gone("markMessagesAsRead"))
            co_return;
        chat_.logger().warning(failurePrefix + failureText(std::current_exception()) + "\n");
    }
}

// --- paging ---

void ConversationView::onVisibleRowsChanged() {
    scrollButton_->setVisible(!thread_->isAtBottom() && thread_->threadModel().rowCount() > 0);
    if (!watchingPositions_)
        return;
    // List indices count from the newest message while the vector starts with the oldest. With 30
    // messages, index 29 is messages.front(), so the top is reached when oldest is 29, and at 28
    // it counts as left.
    const auto [oldest, newest] = thread_->visibleListRange();
    if (oldest < 0)
        return;
    const ChatState& state = chat_.state();
    const auto& messages = state.selectedConversationMessages;
    if (messages.empty() || oldest < int(messages.size()) - 1) {
        requestedAtTop_.clear();
        return;
    }
    // Returns without recording the key, so a later call can still make the request once the
    // running load is over.
    if (state.loadingMessages || state.loadingMoreMessages)
        return;
    // Once per arrival at the top: again only for a new oldest message, or after leaving the top.
    const QString oldestKey = threadRowKey(messages.front());
    if (oldestKey == requestedAtTop_)
        return;
    // Recorded before loading. A page that fails or brings nothing keeps the same oldest key and
    // is not asked for again while the user stays at the top; a successful one changes the key and
    // allows the next.
    requestedAtTop_ = oldestKey;
    platform::async::spawn(loadOlderFromTop(), "older page");
}

QCoro::Task<void> ConversationView::loadOlderFromTop() {
    auto alive = lifetime_.token();
    // Tells the destructor that this view set the engine's loading flag and has to clear it if it
    // goes first.
    olderLoadPending_ = true;
    chat_.setLoadingMoreMessages(true);
    Q_EMIT olderPageRequested();
    // The failure is kept aside so that both outcomes clear the flags below; it is then rethrown
    // for spawn to handle.
    std::exception_ptr failure;
    try {
        QCoro::Task<void> loading = chat_.loadMessages();
        co_await loading;
    } catch (...) {
        failure = std::current_exception();
    }
    // Gone: the destructor has cleared the flag already.
    if (alive.gone("older page"))
        co_return;
    olderLoadPending_ = false;
    chat_.setLoadingMoreMessages(false);
    if (failure)
        std::rethrow_exception(failure);
}

// --- scrolling ---

bool ConversationView::isAtBottom() const {
    return thread_->isAtBottom();
}

void ConversationView::scrollToBottom() {
    // An open search or a reply target holds the thread where the user is reading, as does the
    // brief suppression. Code that wants a scroll after a reply has to clear the target first.
    if (suppressAutoScroll_ || chat_.state().messageSearchActive || replyingTo_)
        return;
    // Queued so that the scroll runs after the current event's work on the rows. The thread is the
    // context and the captured pointer, so the call is dropped if the thread is destroyed before
    // it runs.
    QMetaObject::invokeMethod(
        thread_, [thread = thread_] { thread->scrollToBottom(true); }, Qt::QueuedConnection);
}

void ConversationView::suppressAutoScrollBriefly() {
    suppressAutoScroll_ = true;
    // A second call while the timer runs starts the period afresh.
    suppressTimer_.start();
}

bool ConversationView::isLoaded(std::int64_t messageId) const {
    // Server messages are looked up by the key "m" plus their id, for example "m42"; a negative
    // row means the message is not loaded. scrollToMessage and flashMessage build the same key.
    return thread_->threadModel().rowOf(QStringLiteral("m") + QString::number(messageId)) >= 0;
}

QCoro::Task<bool> ConversationView::loadOlderPage() {
    auto alive = lifetime_.token();
    // Counted before the wait, since the result is whether the list grew: 30 messages before and
    // 50 after give true, 30 and 30 give false, meaning there was nothing older to add.
    const std::size_t before = chat_.state().selectedConversationMessages.size();
    QCoro::Task<void> loading = chat_.loadMessages();
    co_await loading;
    if (alive.gone("older page for a jump"))
        throw platform::async::OwnerGone("the conversation view is gone");
    co_return chat_.state().selectedConversationMessages.size() > before;
}

void ConversationView::scrollToMessage(std::int64_t messageId) {
    const int row = thread_->threadModel().rowOf(QStringLiteral("m") + QString::number(messageId));
    // A message that is not loaded is ignored, so the caller loads pages with loadOlderPage until
    // isLoaded says yes.
    if (row >= 0)
        thread_->scrollToRow(row, true);
}

void ConversationView::flashMessage(std::int64_t messageId) {
    thread_->flash(QStringLiteral("m") + QString::number(messageId));
}

// --- sending and the targets ---

bool ConversationView::isMsgOwner(const Message& message) const {
    const auto clientId = auth_.state().clientId;
    // Without a client id no message counts as the user's own.
    return clientId && message.senderClientId == clientId;
}

QString ConversationView::composerHint() const {
    if (editingMessage_ && editingMessage_->messageType == "media")
        return t("editCaption");
    return t("typeAMessage");
}

void ConversationView::focusComposer() {
    Q_EMIT composerFocusRequested();
}

QCoro::Task<void> ConversationView::handlePostText(QString typed) {
    auto alive = lifetime_.token();
    const QString trimmed = typed.trimmed();
    if (trimmed.isEmpty())
        co_return;
    if (!editingMessage_) {
        // Read before the target is cleared below, as it could not be found afterwards.
        const std::optional<std::int64_t> replyId =
            replyingTo_ ? serverMessageId(*replyingTo_) : std::nullopt;
        if (replyingTo_) {
            // Cleared before sending, because scrollToBottom does nothing while a reply target is
            // set and sendText ends with it. The composer loses its preview at once, and a failed
            // send does not bring it back.
            replyingTo_.reset();
            Q_EMIT targetsChanged();
        }
        QCoro::Task<void> sending = sendText(trimmed, replyId);
        co_await sending;
        if (alive.gone("send"))
            co_return;
        focusComposer();
        co_return;
    }
    focusComposer();
    QCoro::Task<void> saving = saveEdit(trimmed);
    co_await saving;  // a failure keeps the targets and the text
    if (alive.gone("edit"))
        co_return;
    editingMessage_.reset();
    editingCaption_.reset();
    replyingTo_.reset();
    Q_EMIT targetsChanged();
    Q_EMIT composerTextRequested(QString());
    focusComposer();
}

QCoro::Task<void> ConversationView::sendText(QString typed, std::optional<std::int64_t> replyId) {
    auto alive = lifetime_.token();
    const auto& open = chat_.state().selectedConversation;
    if (!open || typed.trimmed().isEmpty())
        co_return;
    // Copied because open refers into the engine's state, which may change while the message is
    // being sent.
    const std::int64_t conversationId = open->id;
    std::string content = text(typed);
    QCoro::Task<void> sending =
        chat_.sendChatMessage(std::move(content), conversationId, std::nullopt, replyId);
    co_await sending;
    if (alive.gone("sendChatMessage"))
        co_return;
    scrollToBottom();
}

QCoro::Task<void> ConversationView::saveEdit(QString typed) {
    if (!editingMessage_)
        co_return;
    const Message target = *editingMessage_;
    // A message still being sent has no server id to edit: nothing is sent.
    const auto id = serverMessageId(target);
    if (!id)
        co_return;
    std::optional<std::string> caption;
    std::string content;
    // For media the typed text is the caption and the stored content goes back unchanged. For
    // other messages it is the content, and the caption is the one startEditMessage kept, which is
    // empty for them.
    if (target.messageType == "media") {
        caption = text(typed);
        content = target.content;
    } else {
        caption = editingCaption_;
        content = text(typed);
    }
    QCoro::Task<void> editing = chat_.editMessage(caption, *id, std::move(content));
    co_await editing;
}

QCoro::Task<void> ConversationView::handleVoiceNoteSend(QString path, std::chrono::milliseconds duration) {
    auto alive = lifetime_.token();
    const std::optional<std::int64_t> replyId = replyingTo_ ? serverMessageId(*replyingTo_) : std::nullopt;
    const QFileInfo file(path);
    const auto& open = chat_.state().selectedConversation;
    // A missing file or no open conversation sends nothing, yet both still reach clearReplyingTo
    // at the end. A send that throws skips it, so the reply target is kept.
    if (!file.exists()) {
        chat_.logger().warning("Voice note file missing at " + text(path));
    } else if (open) {
        chat_.logger().info("Sending voice note: " + text(file.fileName()) + " (" +
                            std::to_string(duration.count()) + " ms)");
        std::vector<PickedFile> files{PickedFile{path, file.fileName(), file.size(), std::nullopt}};
        const std::int64_t conversationId = open->id;
        QCoro::Task<void> sending =
            chat_.sendChatMessage(std::string(), conversationId, std::move(files), replyId);
        co_await sending;
        if (alive.gone("voice note"))
            co_return;
        scrollToBottom();
    }
    clearReplyingTo();
}

QCoro::Task<void> ConversationView::notifyTyping(bool isTyping) {
    // Reports for the conversation selected at the time of the call, unlike the composer's own
    // callback, which is bound to the one open when it was built.
    const auto& open = chat_.state().selectedConversation;
    if (!open)
        co_return;
    const std::int64_t conversationId = open->id;
    QCoro::Task<void> typing = chat_.notifyTyping(conversationId, isTyping);
    co_await typing;
}

void ConversationView::startReplyToMessage(const Message& message) {
    replyingTo_ = message;
    // Replying ends an edit, so handlePostText takes the text as a new message.
    editingMessage_.reset();
    Q_EMIT targetsChanged();
    focusComposer();
}

void ConversationView::startEditMessage(const Message& message) {
    // A reply target set earlier is left in place; handlePostText drops it together with the edit
    // once that is saved.
    editingMessage_ = message;
    const bool media = message.messageType == "media";
    editingCaption_ = media ? message.caption : std::nullopt;
    Q_EMIT composerTextRequested(
        QString::fromStdString(media ? message.caption.value_or("") : message.content));
    Q_EMIT targetsChanged();
    // Chosen from the message's menu, the edit is typed at once, as a reply is.
    focusComposer();
}

void ConversationView::clearReplyingTo() {
    // Without a target there is nothing to announce, so the composer is not refreshed needlessly.
    if (!replyingTo_)
        return;
    replyingTo_.reset();
    Q_EMIT targetsChanged();
}

std::optional<MessageInputBarReplyPreviewData> ConversationView::currentReplyPreview() const {
    if (!replyingTo_)
        return std::nullopt;
    const Message& target = *replyingTo_;
    // The first name that is present and not empty wins: an empty client name with the user name
    // "user7" gives "user7".
    QString label;
    if (isMsgOwner(target))
        label = t("you");
    else if (target.senderClientName && !target.senderClientName->empty())
        label = QString::fromStdString(*target.senderClientName);
    else if (target.senderUserName && !target.senderUserName->empty())
        label = QString::fromStdString(*target.senderUserName);
    else
        label = t("unknownCaller");
    // A preview has one line, so simplified() turns line breaks and runs of spaces into single
    // spaces. The colour comes from the shown label, so for the user's own messages it depends on
    // the translated word for "you".
    return MessageInputBarReplyPreviewData{label, messageSnippet(target).simplified(),
                                           shell::ColorUtils::colorFromUsername(label),
                                           messageKindIconPath(target)};
}

}  // namespace tandrell::chat::screens
