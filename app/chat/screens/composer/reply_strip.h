#pragma once

#include "chat/screens/conversation/reply_preview.h"

#include <QtWidgets/QWidget>

class QLabel;
class QToolButton;

namespace tandrell::chat::screens {

// The strip above the composer's row while answering a message: a 4 px bar and the kind icon in the
// sender's colour, the sender above a snippet of at most two lines, and a close button.
class ReplyStrip : public QWidget {
    Q_OBJECT
public:
    explicit ReplyStrip(QWidget* parent = nullptr);

    void setPreview(const MessageInputBarReplyPreviewData& preview);
    const MessageInputBarReplyPreviewData& preview() const { return preview_; }
    QToolButton* closeButton() const { return close_; }
    QLabel* snippetLabel() const { return snippet_; }

Q_SIGNALS:
    void closeClicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void applyLook();
    void elideSnippet();

    MessageInputBarReplyPreviewData preview_;
    QLabel* icon_;
    QLabel* sender_;
    QLabel* snippet_;
    QToolButton* close_;
};

}  // namespace tandrell::chat::screens
