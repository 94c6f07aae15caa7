#pragma once

#include <QtWidgets/QPlainTextEdit>

namespace tandrell::chat::screens {

// The composer's text field: 1 to 6 lines of 17 px text, growing with its content and scrolling beyond.
// Enter asks to send, Shift+Enter breaks the line, Ctrl/Meta+V asks for the desktop paste (files before
// text); the rest is the field's own. It refuses drops so file drags reach the conversation's drop region,
// and every paste of its own inserts plain text.
class ComposerField : public QPlainTextEdit {
    Q_OBJECT
public:
    static constexpr int kTextPixelSize = 17;
    static constexpr int kMinLines = 1;
    static constexpr int kMaxLines = 6;

    explicit ComposerField(QWidget* parent = nullptr);

    // Replaces the selection (none: the end of the text) by `text` and puts the caret after it.
    void insertTextAtCursor(const QString& text);
    // The number of lines the field shows now, within its bounds.
    int shownLines() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void sendRequested();
    void pasteRequested();
    // A click into the field (the emoji panel closes).
    void tapped();

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void resizeEvent(QResizeEvent* event) override;

private:
    int wrappedLines() const;
    int heightForLines(int lines) const;
    void updateHeight();
};

}  // namespace tandrell::chat::screens
