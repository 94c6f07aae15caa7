/*
 * Shows picked files one at a time on black and turns the user's decision into a dialog result.
 * The state is files_ and currentIndex_: selecting or removing changes them, then showCurrent()
 * redraws the title, preview and strip from them. Sending, discarding and removing the last file
 * all end in close(), which answers through the dialog handle once. The waiting
 * showMediaCaptionScreen() turns that answer back into an optional result.
 */
#include "chat/screens/composer/media_caption_screen.h"

#include "chat/screens/composer/caption_preview.h"
#include "chat/screens/composer/round_icon_button.h"
#include "chat/screens/composer/thumbnail_strip.h"
#include "chat/screens/media/chat_media.h"
#include "platform/ui/language_change.h"
#include "platform/ui/router.h"
#include "platform/ui/svg_icon.h"
#include "shell/i18n/translations.h"
#include "shell/theme/app_colors_context.h"

#include <QtCore/QMimeData>
#include <QtCore/QPointer>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace tandrell::chat::screens {

namespace {

// The caption field grows with its lines up to the screen's limit.
class CaptionField : public QPlainTextEdit {
public:
    explicit CaptionField(QWidget* parent) : QPlainTextEdit(parent) {
        setFrameShape(QFrame::NoFrame);
        // Tab moves on to the next control instead of typing a tab character.
        setTabChangesFocus(true);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        connect(document(), &QTextDocument::contentsChanged, this, [this] { fitHeight(); });
        fitHeight();
    }

protected:
    // A new width wraps the text differently, so the line count has to be taken again.
    void resizeEvent(QResizeEvent* event) override {
        QPlainTextEdit::resizeEvent(event);
        fitHeight();
    }
    // Pasted or dropped content enters as plain text; content without text, such as a bare image,
    // is ignored.
    void insertFromMimeData(const QMimeData* source) override {
        if (source != nullptr && source->hasText()) {
            insertPlainText(source->text());
        }
    }

private:
    // A plain text document reports its height in lines, not pixels, hence the multiplication.
    // With a line spacing of 18 and a margin of 4, one line gives 18 + 8 + 4 = 30 and three give
    // 66; seven would give 138 and stop at 120, after which the field scrolls. An empty document
    // still counts as one line.
    void fitHeight() {
        const int lines =
            std::max(1, static_cast<int>(document()->documentLayout()->documentSize().height()));
        const int height = std::min(
            MediaCaptionScreen::kMaxCaptionHeight,
            lines * fontMetrics().lineSpacing() + 2 * static_cast<int>(document()->documentMargin()) + 4);
        // Setting the height causes another resizeEvent(), which calls back here; the comparison
        // ends that loop.
        if (height != this->height()) {
            setFixedHeight(height);
        }
    }
};

}  // namespace

// `files` must not be empty, because showCurrent() reads the entry at index 0 straight away. The
// layout comes first, since retranslate() and showCurrent() use the widgets it creates.
MediaCaptionScreen::MediaCaptionScreen(std::vector<PickedFile> files,
                                       const platform::ui::DialogHandle& handle, QWidget* parent)
    : QWidget(parent),
      files_(std::move(files)),
      handle_(std::make_unique<platform::ui::DialogHandle>(handle)) {
    // A QWidget subclass paints its style sheet background only with this attribute.
    setAttribute(Qt::WA_StyledBackground);
    setObjectName(QStringLiteral("mediaCaptionScreen"));
    setStyleSheet(QStringLiteral("#mediaCaptionScreen { background: black; }"));
    buildLayout();
    platform::ui::onLanguageChange(this, [this] { retranslate(); });
    showCurrent();
}

// Defined here, where DialogHandle is a complete type; the header only declares it, and unique_ptr
// needs the full type to delete it.
MediaCaptionScreen::~MediaCaptionScreen() = default;

void MediaCaptionScreen::buildLayout() {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* top = new QHBoxLayout;
    top->setContentsMargins(8, 8, 8, 8);
    close_ = new QToolButton(this);
    close_->setAutoRaise(true);
    // Flat on black in every theme; the style would draw a focused tool button as a raised, tinted box.
    close_->setStyleSheet(
        QStringLiteral("QToolButton { border: none; background: transparent; padding: 4px; }"
                       "QToolButton:hover { background: rgba(255, 255, 255, 40);"
                       " border-radius: 16px; }"));
    close_->setIconSize(QSize(24, 24));
    close_->setIcon(platform::ui::SvgIcon::icon(QStringLiteral(":/icons/filled_close.svg"), Qt::white, 24));
    connect(close_, &QToolButton::clicked, this, &MediaCaptionScreen::askToDiscard);
    title_ = new QLabel(this);
    title_->setAlignment(Qt::AlignCenter);
    title_->setStyleSheet(QStringLiteral("color: white; font-size: 16px; font-weight: 600;"));
    top->addWidget(close_);
    top->addWidget(title_, 1);
    // Balances the close button on the left, so the title stays centred in the window rather than
    // in the space left over.
    top->addSpacing(close_->sizeHint().width());
    column->addLayout(top);
    column->addWidget(buildDiscardPrompt());

    previewArea_ = new QWidget(this);
    auto* previewLayout = new QVBoxLayout(previewArea_);
    previewLayout->setContentsMargins(0, 0, 0, 0);
    // The preview takes all the spare height, so it gives way when the caption grows or the
    // discard question appears.
    column->addWidget(previewArea_, 1);

    strip_ = new ThumbnailStrip(this);
    // The strip only reports indexes; the list itself is changed here and handed back by
    // showCurrent().
    connect(strip_, &ThumbnailStrip::selected, this, &MediaCaptionScreen::select);
    connect(strip_, &ThumbnailStrip::removeRequested, this, &MediaCaptionScreen::removeFile);
    column->addWidget(strip_);

    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("captionBar"));
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(12, 8, 12, 12);
    barRow->setSpacing(8);
    auto* fieldBox = new QWidget(bar);
    fieldBox->setObjectName(QStringLiteral("captionBox"));
    fieldBox->setAttribute(Qt::WA_StyledBackground);
    fieldBox->setStyleSheet(QStringLiteral("#captionBox { background: #2A2A2E; border-radius: 20px; }"));
    auto* fieldRow = new QHBoxLayout(fieldBox);
    fieldRow->setContentsMargins(12, 4, 12, 4);
    auto* edit = new QLabel(fieldBox);
    edit->setPixmap(platform::ui::SvgIcon::pixmap(QStringLiteral(":/icons/filled_edit.svg"),
                                                  QColor(0xB0, 0xB0, 0xB8), 20, devicePixelRatioF()));
    caption_ = new CaptionField(fieldBox);
    caption_->setStyleSheet(
        QStringLiteral("QPlainTextEdit { background: transparent; color: white; font-size: 15px; }"));
    fieldRow->addWidget(edit, 0, Qt::AlignVCenter);
    fieldRow->addWidget(caption_, 1);
    send_ = new RoundIconButton(48, bar);
    send_->setLook(QStringLiteral(":/icons/filled_send.svg"),
                   shell::AppColorsContext::themeOrLight(this).colorScheme.primary, Qt::white);
    connect(send_, &RoundIconButton::clicked, this, &MediaCaptionScreen::send);
    barRow->addWidget(fieldBox, 1);
    // Keeps the button at the bottom edge while a longer caption makes the bar taller.
    barRow->addWidget(send_, 0, Qt::AlignBottom);
    column->addWidget(bar);
    // Letters typed as soon as the screen shows go into the caption (the dialog focuses its proxy).
    setFocusProxy(caption_);
}

QWidget* MediaCaptionScreen::buildDiscardPrompt() {
    prompt_ = new QWidget(this);
    prompt_->setObjectName(QStringLiteral("discardPrompt"));
    prompt_->setAttribute(Qt::WA_StyledBackground);
    prompt_->setStyleSheet(
        QStringLiteral("#discardPrompt { background: #2A2A2E; }"
                       "QLabel { color: white; font-size: 14px; }"
                       "QPushButton { color: white; background: transparent; border: 1px solid #5A5A62;"
                       " border-radius: 13px; min-height: 26px; padding: 0 14px; font-size: 14px; }"
                       "QPushButton:hover, QPushButton:focus { background: rgba(255, 255, 255, 40); }"));
    auto* row = new QHBoxLayout(prompt_);
    row->setContentsMargins(16, 8, 16, 8);
    row->setSpacing(8);
    question_ = new QLabel(prompt_);
    question_->setTextFormat(Qt::PlainText);
    keep_ = new QPushButton(prompt_);
    keep_->setObjectName(QStringLiteral("keepFiles"));
    discard_ = new QPushButton(prompt_);
    discard_->setObjectName(QStringLiteral("discardFiles"));
    row->addWidget(question_, 1);
    row->addWidget(keep_);
    row->addWidget(discard_);
    connect(keep_, &QPushButton::clicked, this, &MediaCaptionScreen::keepFiles);
    connect(discard_, &QPushButton::clicked, this, [this] { close(std::nullopt); });
    // Hidden until askToDiscard(). Its visibility is also what keyPressEvent() reads to decide
    // what Escape means.
    prompt_->hide();
    return prompt_;
}

void MediaCaptionScreen::retranslate() {
    caption_->setPlaceholderText(shell::I18nContextX::t(this, QStringLiteral("addCaption")));
    question_->setText(shell::I18nContextX::t(this, QStringLiteral("discardFilesQuestion")));
    keep_->setText(shell::I18nContextX::t(this, QStringLiteral("keepButton")));
    discard_->setText(shell::I18nContextX::t(this, QStringLiteral("discardButton")));
    send_->setToolTip(shell::I18nContextX::t(this, QStringLiteral("sendMessageTooltip")));
}

// The index counts from zero and the title from one: index 0 of three files gives "1 / 3".
QString MediaCaptionScreen::title() const {
    return QStringLiteral("%1 / %2").arg(currentIndex_ + 1).arg(files_.size());
}

// Needs a non-empty list and currentIndex_ inside it; select() and removeFile() keep both true
// before calling.
void MediaCaptionScreen::showCurrent() {
    title_->setText(title());
    const PickedFile& current = files_[static_cast<std::size_t>(currentIndex_)];
    // Compared by path, so a redraw that still shows the same file, such as after removing a later
    // one, does not restart a playing video.
    if (preview_ == nullptr || previewPath_ != current.path) {
        // The old preview goes first, so its video player is released before the next one starts.
        delete preview_;
        preview_ = makeCaptionPreview(current, previewArea_);
        previewPath_ = current.path;
        // With no preview the area stays empty, and the null pointer makes the next call try
        // again.
        if (preview_ != nullptr) {
            previewArea_->layout()->addWidget(preview_);
            preview_->show();
        }
    }
    // A single file needs no switching, so the strip appears from two files on.
    strip_->setVisible(files_.size() > 1);
    strip_->setFiles(files_, currentIndex_);
}

// An index outside the list is ignored, which leaves the current file showing.
void MediaCaptionScreen::select(int index) {
    if (index < 0 || index >= static_cast<int>(files_.size())) {
        return;
    }
    currentIndex_ = index;
    showCurrent();
}

void MediaCaptionScreen::removeFile(int index) {
    if (index < 0 || index >= static_cast<int>(files_.size())) {
        return;
    }
    // The last file is not erased: the screen closes instead, so files_ never becomes empty under
    // showCurrent().
    if (files_.size() == 1) {
        close(std::nullopt);
        return;
    }
    files_.erase(files_.begin() + index);
    // Removing the end of the list while it is shown steps back: with three files and index 2, two
    // remain and the index becomes 1. When the shown file is removed from the middle, the index
    // stays and the following file takes its place.
    if (currentIndex_ >= static_cast<int>(files_.size())) {
        currentIndex_ = static_cast<int>(files_.size()) - 1;
    }
    showCurrent();
}

// Copies the files as they stand after removals; an empty caption does not prevent sending.
void MediaCaptionScreen::send() {
    close(MediaCaptionResult{files_, caption_->toPlainText().trimmed()});
}

void MediaCaptionScreen::askToDiscard() {
    prompt_->show();
    // A key pressed at once keeps the files.
    keep_->setFocus(Qt::OtherFocusReason);
}

void MediaCaptionScreen::keepFiles() {
    prompt_->hide();
    caption_->setFocus(Qt::OtherFocusReason);
}

// Escape gets here when the focused child leaves it unhandled. The first press asks the question
// and the next takes it back, so Escape alone never discards the files.
void MediaCaptionScreen::keyPressEvent(QKeyEvent* event) {
    if (event->key() != Qt::Key_Escape) {
        QWidget::keyPressEvent(event);
        return;
    }
    if (prompt_->isVisible()) {
        keepFiles();
    } else {
        askToDiscard();
    }
    // Accepting stops Escape from travelling on to the parent widgets.
    event->accept();
}

// The first answer wins. A second click on send, or a discard after it, finds closed_ set and does
// not use the handle again.
void MediaCaptionScreen::close(std::optional<MediaCaptionResult> result) {
    if (closed_) {
        return;
    }
    closed_ = true;
    if (result) {
        // The result travels as a QVariant, which relies on the metatype declaration in the
        // header.
        handle_->close(QVariant::fromValue(*result));
    } else {
        handle_->close();
    }
}

// Without a context, a router or files, the task ends with no result and no dialog is opened. The
// empty check also upholds what the screen's constructor needs.
QCoro::Task<std::optional<MediaCaptionResult>> showMediaCaptionScreen(QWidget* context,
                                                                      std::vector<PickedFile> files) {
    platform::ui::Router* router = context != nullptr ? platform::ui::Router::of(context) : nullptr;
    if (router == nullptr || files.empty()) {
        co_return std::nullopt;
    }
    platform::ui::DialogOptions options;
    options.fullWindow = true;
    options.cornerRadius = 0;
    options.background = Qt::black;
    // The factory holds its own copy of the files and copies it into the screen, so it does not
    // depend on this coroutine's parameter.
    platform::ui::DialogFactory factory = [files](const platform::ui::DialogHandle& handle) -> QWidget* {
        return new MediaCaptionScreen(files, handle);
    };
    QCoro::Task<platform::ui::Router::Result> showing = router->showDialog(factory, options);
    const platform::ui::Router::Result result = co_await showing;
    // Covers both a dialog closed without a value and one closed with a value of another type.
    if (!result || !result->canConvert<MediaCaptionResult>()) {
        co_return std::nullopt;
    }
    co_return result->value<MediaCaptionResult>();
}

}  // namespace tandrell::chat::screens
