#pragma once

#include "chat/engine/picked_file.h"
#include "chat/screens/composer/caption_preview.h"

#include <QCoro/QCoroTask>
#include <QtCore/QMetaType>
#include <QtWidgets/QWidget>

#include <optional>
#include <vector>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

namespace platform::ui {
class DialogHandle;
}

namespace tandrell::chat::screens {

class RoundIconButton;
class ThumbnailStrip;

// What the caption screen gives when the user sends: the files left on it, in order, and the caption
// trimmed at both ends (possibly empty).
struct MediaCaptionResult {
    std::vector<PickedFile> files;
    QString caption;
};

// The full-window review of files before they are sent: the shown file large, a strip of thumbnails to
// switch and remove (with more than one file), one caption for the batch and a send button. The caption
// field has the keyboard focus from the start. Sending closes it with a MediaCaptionResult; removing the last
// file closes it with none, and so do the close button and Escape once the user confirms that the files go
// (the question's Keep, or Escape again, keeps them on the screen).
class MediaCaptionScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxCaptionHeight = 120;

    MediaCaptionScreen(std::vector<PickedFile> files, const platform::ui::DialogHandle& handle,
                       QWidget* parent = nullptr);
    ~MediaCaptionScreen() override;

    const std::vector<PickedFile>& files() const { return files_; }
    int currentIndex() const { return currentIndex_; }
    QString title() const;
    void select(int index);
    void removeFile(int index);
    void send();
    // The close button and Escape: asks whether the files go.
    void askToDiscard();

    QPlainTextEdit* captionField() const { return caption_; }
    ThumbnailStrip* thumbnails() const { return strip_; }
    // Made by the media library; only its own code and tests look inside.
    CaptionPreview* preview() const { return static_cast<CaptionPreview*>(preview_); }
    QToolButton* closeButton() const { return close_; }
    RoundIconButton* sendButton() const { return send_; }
    // The question the close button asks, and its answers.
    QWidget* discardPrompt() const { return prompt_; }
    QPushButton* keepButton() const { return keep_; }
    QPushButton* discardButton() const { return discard_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void buildLayout();
    QWidget* buildDiscardPrompt();
    void keepFiles();
    void retranslate();
    void showCurrent();
    void close(std::optional<MediaCaptionResult> result);

    std::vector<PickedFile> files_;
    int currentIndex_ = 0;
    std::unique_ptr<platform::ui::DialogHandle> handle_;
    QToolButton* close_ = nullptr;
    QLabel* title_ = nullptr;
    QWidget* previewArea_ = nullptr;
    QWidget* preview_ = nullptr;  // shows previewPath_
    QString previewPath_;
    ThumbnailStrip* strip_ = nullptr;
    QPlainTextEdit* caption_ = nullptr;
    RoundIconButton* send_ = nullptr;
    QWidget* prompt_ = nullptr;
    QLabel* question_ = nullptr;
    QPushButton* keep_ = nullptr;
    QPushButton* discard_ = nullptr;
    bool closed_ = false;
};

// Opens the caption screen as a full-window dialog on the router of `context` and waits for it; none
// when the user closed it, or when `context` is in no router.
QCoro::Task<std::optional<MediaCaptionResult>> showMediaCaptionScreen(QWidget* context,
                                                                      std::vector<PickedFile> files);

}  // namespace tandrell::chat::screens

Q_DECLARE_METATYPE(tandrell::chat::screens::MediaCaptionResult)
