/*
 * Builds the composer row and derives its buttons from three flags: recording, editing and whether
 * the field holds non-blank text. Field signals run through onTextChanged(), which feeds the
 * typing session and refreshes the last flag, while user actions leave through the callbacks in
 * actions_. Sends and pastes run as spawned coroutines, and the paste checks lifetime_ after each
 * wait because the bar may be gone by then. retranslate() resets texts, icons and colours
 * together, so it follows changes of language, palette, hint, editing mode and emoji panel.
 */
#include "chat/screens/composer/message_input_bar.h"

#include "chat/screens/composer/clipboard_files.h"
#include "chat/screens/composer/composer_field.h"
#include "chat/screens/composer/emoji_panel.h"
#include "chat/screens/composer/reply_strip.h"
#include "chat/screens/composer/round_icon_button.h"
#include "platform/async/spawn.h"
#include "platform/system/preference_store.h"
#include "platform/ui/language_change.h"
#include "platform/ui/svg_icon.h"
#include "shell/i18n/translations.h"
#include "shell/theme/app_colors_context.h"

#include <QtCore/QEvent>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace tandrell::chat::screens {

namespace {

constexpr int kIconSize = 24;

const shell::AppTheme& themeOf(const QWidget* widget) {
    return shell::AppColorsContext::themeOrLight(widget);
}

QToolButton* iconButton(QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setIconSize(QSize(kIconSize, kIconSize));
    button->setFixedSize(40, 40);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// The store reports failure by throwing; a null pointer instead lets the composer be built without
// it.
platform::system::PreferenceStore* preferenceStoreOrNone() {
    try {
        return &platform::system::PreferenceStore::instance();
    } catch (const std::exception&) {
        return nullptr;  // no application-support folder: recents last for this run only
    }
}

}  // namespace

// Recording outranks the other two flags. Editing shows send even over an empty field, so (false,
// true, false) gives send while (false, false, false) gives record.
TrailingButtons trailingButtonsFor(bool recording, bool editing, bool hasText) {
    if (recording) {
        return TrailingButtons::recording;
    }
    return editing || hasText ? TrailingButtons::send : TrailingButtons::record;
}

// typing_ is built from actions_, not from the parameter, which has been moved from by then; this
// relies on actions_ being declared before typing_. An unset typing callback becomes a task that
// does nothing, so the session can call it without a check.
MessageInputBar::MessageInputBar(MessageInputBarActions actions, QWidget* parent)
    : QWidget(parent),
      actions_(std::move(actions)),
      typing_(actions_.onTypingChanged
                  ? actions_.onTypingChanged
                  : TypingSessionController::Send([](bool) -> QCoro::Task<void> { co_return; })),
      pasteReader_([] { return ClipboardFiles::readPaste(); }) {
    buildLayout();
    platform::ui::onLanguageChange(this, [this] { retranslate(); });
    // Sets the first visible set of buttons; until here the layout holds all of them.
    updateButtons();
}

MessageInputBar::~MessageInputBar() {
    // Ended first, so that a paste resuming later sees the bar as gone before it touches a member.
    lifetime_.end();
    typing_.dispose();
}

void MessageInputBar::buildLayout() {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 6, 8, 6);
    column->setSpacing(6);

    replyStrip_ = new ReplyStrip(this);
    replyStrip_->hide();
    connect(replyStrip_, &ReplyStrip::closeClicked, this, [this] {
        if (actions_.onCancelReply) {
            actions_.onCancelReply();
        }
    });
    column->addWidget(replyStrip_);

    auto* row = new QHBoxLayout;
    row->setSpacing(4);
    attachButton_ = iconButton(this);
    connect(attachButton_, &QToolButton::clicked, this, [this] {
        if (actions_.onAttach) {
            actions_.onAttach();
        }
    });
    row->addWidget(attachButton_, 0, Qt::AlignBottom);

    // The input row and the recording strip share this place, so a recording swaps one for the
    // other without rebuilding the row.
    middle_ = new QStackedWidget(this);
    inputRow_ = new QWidget(middle_);
    auto* inputLayout = new QHBoxLayout(inputRow_);
    inputLayout->setContentsMargins(6, 0, 6, 0);
    inputLayout->setSpacing(2);
    emojiButton_ = iconButton(inputRow_);
    connect(emojiButton_, &QToolButton::clicked, this, &MessageInputBar::toggleEmojiPanel);
    field_ = new ComposerField(inputRow_);
    inputLayout->addWidget(emojiButton_, 0, Qt::AlignBottom);
    inputLayout->addWidget(field_, 1, Qt::AlignVCenter);
    inputRow_->setObjectName(QStringLiteral("composerInput"));
    inputRow_->setAttribute(Qt::WA_StyledBackground);
    middle_->addWidget(inputRow_);
    middle_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    row->addWidget(middle_, 1);

    sendButton_ = new RoundIconButton(48, this);
    recordButton_ = new RoundIconButton(48, this);
    cancelRecordingButton_ = iconButton(this);
    sendVoiceNoteButton_ = new RoundIconButton(48, this);
    connect(sendButton_, &RoundIconButton::clicked, this, &MessageInputBar::handleSend);
    connect(recordButton_, &RoundIconButton::clicked, this, [this] {
        if (actions_.onRecord) {
            actions_.onRecord();
        }
    });
    connect(cancelRecordingButton_, &QToolButton::clicked, this, [this] {
        if (actions_.onCancelRecording) {
            actions_.onCancelRecording();
        }
    });
    connect(sendVoiceNoteButton_, &RoundIconButton::clicked, this, [this] {
        if (actions_.onSendVoiceNote) {
            actions_.onSendVoiceNote();
        }
    });
    // All four trailing buttons stay in the row for good; updateButtons() only shows and hides
    // them. The casts give the list a single element type.
    for (QWidget* button :
         {static_cast<QWidget*>(cancelRecordingButton_), static_cast<QWidget*>(sendVoiceNoteButton_),
          static_cast<QWidget*>(sendButton_), static_cast<QWidget*>(recordButton_)}) {
        row->addWidget(button, 0, Qt::AlignBottom);
    }
    column->addLayout(row);

    emojiPanel_ = new EmojiPanel(EmojiRecents(preferenceStoreOrNone()), this);
    emojiPanel_->hide();
    connect(emojiPanel_, &EmojiPanel::emojiPicked, this, &MessageInputBar::insertEmoji);
    connect(emojiPanel_, &EmojiPanel::backspacePressed, this, [this] {
        const QTextCursor cursor = field_->textCursor();
        // Works on the whole text so that an emoji made of several code units goes in one press;
        // the selection bounds are passed along too.
        const GraphemeEdit edit =
            removeGraphemeBefore(field_->toPlainText(), cursor.selectionStart(), cursor.selectionEnd());
        // An unchanged text leaves the document, caret and undo history alone.
        if (edit.text == field_->toPlainText()) {
            return;
        }
        // Replacing the text through a cursor keeps the undo history, which setPlainText() would
        // clear. The insertion leaves the cursor at the end, so it is then moved to the position
        // the edit gave.
        QTextCursor all(field_->document());
        all.select(QTextCursor::Document);
        all.insertText(edit.text);
        all.setPosition(edit.cursor);
        field_->setTextCursor(all);
    });
    column->addWidget(emojiPanel_);

    connect(field_, &ComposerField::sendRequested, this, &MessageInputBar::handleSend);
    connect(field_, &ComposerField::pasteRequested, this,
            [this] { platform::async::spawn(handleDesktopPaste(), "composer paste"); });
    // A tap on a field that already has the focus raises no FocusIn, so the event filter alone
    // would not close the panel.
    connect(field_, &ComposerField::tapped, this, [this] { setEmojiPanelOpen(false); });
    connect(field_, &QPlainTextEdit::textChanged, this, &MessageInputBar::onTextChanged);
    // Caret moves report to the typing session as well, with the text unchanged.
    connect(field_, &QPlainTextEdit::cursorPositionChanged, this, &MessageInputBar::onTextChanged);
    field_->installEventFilter(this);
}

void MessageInputBar::retranslate() {
    const shell::AppTheme& theme = themeOf(this);
    const QColor icon = theme.colors.mutedIcon();
    const QColor primary = theme.colorScheme.primary;
    const QColor onPrimary = theme.colorScheme.onPrimary;
    const auto t = [this](const char* key) {
        return shell::I18nContextX::t(this, QString::fromLatin1(key));
    };
    // The caller's hint wins; an empty one falls back to the translated default.
    field_->setPlaceholderText(hint_.isEmpty() ? t("typeAMessage") : hint_);
    attachButton_->setToolTip(t("attach"));
    attachButton_->setIcon(
        platform::ui::SvgIcon::icon(QStringLiteral(":/icons/filled_attach_file.svg"), icon, kIconSize));
    emojiButton_->setToolTip(emojiPanelOpen_ ? t("keyboard") : t("emoji"));
    emojiButton_->setIcon(
        platform::ui::SvgIcon::icon(emojiPanelOpen_ ? QStringLiteral(":/icons/filled_keyboard.svg")
                                                    : QStringLiteral(":/icons/filled_emoji_emotions.svg"),
                                    icon, kIconSize));
    sendButton_->setToolTip(editing_ ? t("saveEdit") : t("sendMessageTooltip"));
    sendButton_->setLook(
        editing_ ? QStringLiteral(":/icons/filled_check.svg") : QStringLiteral(":/icons/filled_send.svg"),
        primary, onPrimary);
    recordButton_->setToolTip(t("recordVoiceNote"));
    recordButton_->setLook(QStringLiteral(":/icons/filled_mic.svg"), primary, onPrimary);
    cancelRecordingButton_->setToolTip(t("cancelRecording"));
    cancelRecordingButton_->setIcon(platform::ui::SvgIcon::icon(QStringLiteral(":/icons/filled_delete.svg"),
                                                                theme.colorScheme.error, kIconSize));
    sendVoiceNoteButton_->setToolTip(t("sendVoiceNote"));
    sendVoiceNoteButton_->setLook(QStringLiteral(":/icons/filled_check.svg"), primary, onPrimary);
    inputRow_->setStyleSheet(QStringLiteral("#composerInput { background: %1; border-radius: 24px; }")
                                 .arg(shell::cssColor(theme.colors.inputFill)));
}

// A palette event can arrive before buildLayout() has made the field. The styling done in
// retranslate() can raise further palette changes, and retranslating_ keeps those from starting it
// again.
void MessageInputBar::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && field_ != nullptr && !retranslating_) {
        retranslating_ = true;
        retranslate();
        retranslating_ = false;
    }
}

void MessageInputBar::setHintText(const QString& hint) {
    hint_ = hint;
    retranslate();
}

void MessageInputBar::setEditing(bool editing) {
    if (editing_ == editing) {
        return;
    }
    editing_ = editing;
    retranslate();
    updateButtons();
}

// Without a preview the strip is only hidden; its old content stays until the next one is set.
void MessageInputBar::setReplyPreview(std::optional<MessageInputBarReplyPreviewData> preview) {
    if (preview) {
        replyStrip_->setPreview(*preview);
    }
    replyStrip_->setVisible(preview.has_value());
}

QWidget* MessageInputBar::replyStrip() const {
    // isVisibleTo() asks whether the strip itself is shown within the bar, so the answer holds
    // even while the bar is not on screen.
    return replyStrip_->isVisibleTo(this) ? replyStrip_ : nullptr;
}

// setPlainText() leaves the caret at the start, so it is moved to the end. The field's signals
// update hasText_ and the buttons on the way.
void MessageInputBar::setText(const QString& text) {
    field_->setPlainText(text);
    QTextCursor cursor = field_->textCursor();
    cursor.movePosition(QTextCursor::End);
    field_->setTextCursor(cursor);
}

void MessageInputBar::clearText() {
    field_->clear();
}

QString MessageInputBar::text() const {
    return field_->toPlainText();
}

void MessageInputBar::focusField() {
    field_->setFocus(Qt::OtherFocusReason);
}

// Applies from the next paste; one already running keeps its own copy of the reader.
void MessageInputBar::setPasteReader(PasteReader reader) {
    pasteReader_ = std::move(reader);
}

void MessageInputBar::setRecording(bool recording, QWidget* strip) {
    // Only the step into recording stops typing and closes the panel; a repeated call, for
    // instance with another strip, does not.
    if (recording && !recording_) {
        typing_.stop();
        setEmojiPanelOpen(false);
    }
    recording_ = recording;
    // Removing a widget from the stack does not delete it. The QPointer turns null by itself if
    // the strip is destroyed elsewhere.
    if (recordingStrip_ && recordingStrip_ != strip) {
        middle_->removeWidget(recordingStrip_);
    }
    if (recording && strip != nullptr) {
        recordingStrip_ = strip;
        // The same strip may come back for a later recording after it was taken out above; one
        // still in the stack is not added twice.
        if (middle_->indexOf(strip) < 0) {
            middle_->addWidget(strip);
        }
        middle_->setCurrentWidget(strip);
    } else {
        // Also reached when recording without a strip: the input row stays in view, with the emoji
        // button hidden.
        middle_->setCurrentWidget(inputRow_);
    }
    updateButtons();
}

// Exactly one trailing set is visible: cancel and send voice note together, or send, or record.
// The attach button depends on editing alone and the emoji button on recording alone.
void MessageInputBar::updateButtons() {
    const TrailingButtons set = trailingButtons();
    attachButton_->setVisible(!editing_);
    emojiButton_->setVisible(!recording_);
    cancelRecordingButton_->setVisible(set == TrailingButtons::recording);
    sendVoiceNoteButton_->setVisible(set == TrailingButtons::recording);
    sendButton_->setVisible(set == TrailingButtons::send);
    recordButton_->setVisible(set == TrailingButtons::record);
}

void MessageInputBar::onTextChanged() {
    // Blank text counts as none: three spaces still show the record button.
    const bool hasText = !field_->toPlainText().trimmed().isEmpty();
    typing_.onTextChanged(hasText);
    // The typing session hears of each change, but the buttons are touched only when the flag
    // flips.
    if (hasText != hasText_) {
        hasText_ = hasText;
        updateButtons();
    }
}

// Blank text is not sent, also while editing. Otherwise the field is emptied without waiting for
// the send to finish, and the text travels in its own copy. Clearing runs onTextChanged(), so
// outside editing the send button turns back into record.
void MessageInputBar::handleSend() {
    const QString text = field_->toPlainText().trimmed();
    if (text.isEmpty()) {
        return;
    }
    if (actions_.onSend) {
        platform::async::spawn(actions_.onSend(text), "composer send");
    }
    field_->clear();
    focusField();
    typing_.stop();
}

QCoro::Task<void> MessageInputBar::handleDesktopPaste() {
    // Taken before the first wait, while the bar is certain to exist.
    auto alive = lifetime_.token();
    // A local copy keeps the reader alive through the wait, even if setPasteReader() replaces the
    // member or the bar is destroyed.
    PasteReader reader = pasteReader_;
    QCoro::Task<ClipboardPasteResult> reading = reader();
    const ClipboardPasteResult result = co_await reading;
    // The token is asked first because isVisible() already needs a living bar. A bar hidden
    // meanwhile drops the paste, and pasteHandled is not emitted.
    if (alive.gone("readPaste") || !isVisible()) {
        co_return;
    }
    // Files win: when the clipboard offers both, the text is not inserted.
    if (result.hasFiles()) {
        if (actions_.onPasteFiles) {
            QCoro::Task<void> handing = actions_.onPasteFiles(result.files);
            co_await handing;
            // Handing over the files can outlast the bar, and the signal below must not be emitted
            // from a destroyed object.
            if (alive.gone("onPasteFiles")) {
                co_return;
            }
        }
    } else if (result.hasText()) {
        field_->insertTextAtCursor(*result.text);
    }
    Q_EMIT pasteHandled();
}

void MessageInputBar::toggleEmojiPanel() {
    setEmojiPanelOpen(!emojiPanelOpen_);
}

void MessageInputBar::setEmojiPanelOpen(bool open) {
    // Also ends a loop: closing focuses the field, whose FocusIn can call back through
    // eventFilter(). The flag is already false by then, so the inner call returns here.
    if (open == emojiPanelOpen_) {
        return;
    }
    emojiPanelOpen_ = open;
    emojiPanel_->setVisible(open);
    if (open) {
        // The field gives up the focus so that coming back to it raises FocusIn, which closes the
        // panel.
        field_->clearFocus();
        emojiButton_->setFocus(Qt::OtherFocusReason);
    } else {
        focusField();
    }
    // The emoji button swaps its icon and tooltip between emoji and keyboard.
    retranslate();
}

// Closes the panel however the focus reaches the field, by Tab, click or focusField(). The event
// is passed on, so the field still handles it.
bool MessageInputBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == field_ && event->type() == QEvent::FocusIn && emojiPanelOpen_) {
        setEmojiPanelOpen(false);
    }
    return QWidget::eventFilter(watched, event);
}

void MessageInputBar::insertEmoji(const QString& emoji) {
    field_->insertTextAtCursor(emoji);
    // Harmless after the field's own signals: hasText_ is compared before the buttons are updated.
    onTextChanged();
}

}  // namespace tandrell::chat::screens
