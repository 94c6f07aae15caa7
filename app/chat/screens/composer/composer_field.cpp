/*
 * A plain text field that sizes itself to its wrapped lines and turns some keys into signals.
 * Changes of content, width or font lead to updateHeight, which counts the lines, clamps them and
 * fixes the height. Key events go through composerKeyAction twice, first as a shortcut override
 * and then as the key press that acts. The field does not send or read the clipboard for its paste
 * key itself; it emits a signal and leaves that to its owner.
 */
#include "chat/screens/composer/composer_field.h"

#include "chat/screens/composer/composer_keys.h"

#include <QtCore/QMimeData>
#include <QtGui/QKeyEvent>
#include <QtGui/QTextBlock>
#include <QtWidgets/QScrollBar>

#include <algorithm>

namespace tandrell::chat::screens {

namespace {

constexpr int kVerticalPadding = 7;

}  // namespace

ComposerField::ComposerField(QWidget* parent) : QPlainTextEdit(parent) {
    QFont font = this->font();
    font.setPixelSize(kTextPixelSize);
    setFont(font);
    setFrameShape(QFrame::NoFrame);
    setAcceptDrops(false);
    // The viewport is a widget with its own drop flag, so both must refuse for a drag to pass on
    // to a parent.
    viewport()->setAcceptDrops(false);
    setTabChangesFocus(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    document()->setDocumentMargin(4);
    setViewportMargins(0, kVerticalPadding, 0, kVerticalPadding);
    connect(document(), &QTextDocument::contentsChanged, this, &ComposerField::updateHeight);
    updateHeight();
}

// insertText replaces a selection in one undo step. textCursor gives a copy, so the moved cursor
// has to be set back for the caret to follow the text.
void ComposerField::insertTextAtCursor(const QString& text) {
    QTextCursor cursor = textCursor();
    if (!cursor.hasSelection() && cursor.position() < 0) {
        cursor.movePosition(QTextCursor::End);
    }
    cursor.insertText(text);
    setTextCursor(cursor);
}

int ComposerField::wrappedLines() const {
    int lines = 0;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        const QTextLayout* layout = block.layout();
        // A block that has not been laid out yet reports no lines and counts as one. A paragraph
        // wrapped into three lines followed by an empty one gives 3 + 1 = 4.
        lines += layout != nullptr && layout->lineCount() > 0 ? layout->lineCount() : 1;
    }
    return lines;
}

int ComposerField::shownLines() const {
    return std::clamp(wrappedLines(), kMinLines, kMaxLines);
}

// With a line spacing of 20, two lines need 40, plus 8 for the document margin, 14 for the padding
// and 0 for the absent frame: 62 pixels.
int ComposerField::heightForLines(int lines) const {
    const int margin = static_cast<int>(2 * document()->documentMargin());
    return lines * fontMetrics().lineSpacing() + margin + 2 * kVerticalPadding + 2 * frameWidth();
}

QSize ComposerField::sizeHint() const {
    return {QPlainTextEdit::sizeHint().width(), heightForLines(shownLines())};
}

QSize ComposerField::minimumSizeHint() const {
    return {80, heightForLines(kMinLines)};
}

void ComposerField::updateHeight() {
    // The field grows up to its last line; only beyond that it scrolls.
    setVerticalScrollBarPolicy(wrappedLines() > kMaxLines ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    const int height = heightForLines(shownLines());
    // Setting the height causes a resize, which calls this method again; the comparison ends that
    // loop. The minimum height is compared too, since the height may happen to fit before it has
    // been fixed.
    if (height != this->height() || minimumHeight() != height) {
        setFixedHeight(height);
    }
}

void ComposerField::resizeEvent(QResizeEvent* event) {
    QPlainTextEdit::resizeEvent(event);
    updateHeight();  // a new width rewraps the lines
}

bool ComposerField::event(QEvent* event) {
    // Our keys are taken before any window shortcut sees them.
    if (event->type() == QEvent::ShortcutOverride &&
        composerKeyAction(*static_cast<QKeyEvent*>(event)) != ComposerKeyAction::passOn) {
        // Accepting the override makes Qt deliver the key as a normal key press to this field,
        // where keyPressEvent acts on it.
        event->accept();
        return true;
    }
    const bool handled = QPlainTextEdit::event(event);
    // A theme or style font changes the line height the field is sized by.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        updateHeight();
    return handled;
}

void ComposerField::keyPressEvent(QKeyEvent* event) {
    switch (composerKeyAction(*event)) {
        case ComposerKeyAction::send:
            event->accept();
            Q_EMIT sendRequested();
            return;
        case ComposerKeyAction::lineBreak:
            event->accept();
            insertTextAtCursor(QStringLiteral("\n"));
            return;
        case ComposerKeyAction::paste:
            event->accept();
            Q_EMIT pasteRequested();
            return;
        case ComposerKeyAction::passOn:
            break;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void ComposerField::mousePressEvent(QMouseEvent* event) {
    Q_EMIT tapped();
    QPlainTextEdit::mousePressEvent(event);
}

// Must agree with insertFromMimeData: content without text is refused here, so the base class does
// not offer to paste it.
bool ComposerField::canInsertFromMimeData(const QMimeData* source) const {
    return source != nullptr && source->hasText();
}

void ComposerField::insertFromMimeData(const QMimeData* source) {
    if (source != nullptr && source->hasText()) {
        insertTextAtCursor(source->text());
    }
}

}  // namespace tandrell::chat::screens
