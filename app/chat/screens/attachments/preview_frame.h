#pragma once

#include "platform/async/lifetime.h"

#include <QCoro/QCoroTask>
#include <QtCore/QString>
#include <QtWidgets/QWidget>

#include <functional>
#include <optional>

class QToolButton;
class QVBoxLayout;

namespace platform::ui {
class MediaFetcher;
}

namespace tandrell::chat::screens {

// Where the previews fetch and save; empty members take the shared fetcher and the Downloads folder.
struct PreviewServices {
    platform::ui::MediaFetcher* fetcher = nullptr;
    QString downloads;
    std::function<void()> close;  // the back control; none: the preview only signals
};

// The frame of the full-screen previews: black, a transparent bar with a white back control and an optional
// white download control, the content below; the download control saves the file into Downloads. Notices go
// to the nearest floating-message host, never once the frame has gone.
class PreviewFrame : public QWidget {
    Q_OBJECT
public:
    PreviewFrame(PreviewServices services, bool canSave, QWidget* parent = nullptr);

    QToolButton* backButton() const { return back_; }
    QToolButton* saveButton() const { return save_; }  // none when the file is local
    platform::ui::MediaFetcher& fetcher() const;
    const PreviewServices& services() const { return services_; }

    void showNotice(const QString& text);
    QString t(const QString& key, const QString& name = {}, const QString& value = {}) const;
    // Saves the file into Downloads; the outcome is a notice, then saveFinished.
    QCoro::Task<void> save();

Q_SIGNALS:
    void closeRequested();
    void noticeShown(const QString& text);
    void saveFinished();

protected:
    // Puts the file into `folder` and gives where it went; none (or a throw) when it could not.
    virtual QCoro::Task<std::optional<QString>> saveInto(QString folder) = 0;
    void setContent(QWidget* content);
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

    platform::async::Lifetime lifetime_;

private:
    PreviewServices services_;
    QVBoxLayout* column_ = nullptr;
    QToolButton* back_ = nullptr;
    QToolButton* save_ = nullptr;
};

}  // namespace tandrell::chat::screens
