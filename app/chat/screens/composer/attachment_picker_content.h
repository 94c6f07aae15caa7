#pragma once

#include <QtWidgets/QWidget>

#include <functional>

class QToolButton;

namespace tandrell::chat::screens {

// The attachment dialog's content: a heading with t("attachFile") and a close button, then the rows
// Document, Photo and Video, each with its icon, title and subtitle.
class AttachmentPickerContent : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> close;
        std::function<void()> document;
        std::function<void()> photo;
        std::function<void()> video;
    };

    explicit AttachmentPickerContent(Actions actions, QWidget* parent = nullptr);

    QToolButton* closeButton() const { return close_; }
    // The rows in order: document, photo, video.
    QWidget* row(int index) const { return rows_[index]; }

private:
    Actions actions_;
    QToolButton* close_;
    QWidget* rows_[3];
};

}  // namespace tandrell::chat::screens
