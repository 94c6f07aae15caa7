#pragma once

#include "chat/screens/attachments/preview_frame.h"

#include <QCoro/QCoroTask>

#include <optional>

namespace platform::ui {
class ImageLoader;
class ZoomPanView;
}  // namespace platform::ui

namespace tandrell::chat::screens {

// A picture full screen over the zoom-and-pan view, fitted when it opens. A remote picture (no local path)
// can be saved into Downloads.
class ImagePreview : public PreviewFrame {
    Q_OBJECT
public:
    ImagePreview(QString url, std::optional<QString> localPath, PreviewServices services = {},
                 QWidget* parent = nullptr, platform::ui::ImageLoader* loader = nullptr);

    platform::ui::ZoomPanView* zoom() const { return zoom_; }
    bool loaded() const { return loaded_; }
    bool failed() const { return failed_; }

Q_SIGNALS:
    void loadFinished();

protected:
    QCoro::Task<std::optional<QString>> saveInto(QString folder) override;

private:
    QCoro::Task<void> load();

    QString url_;
    std::optional<QString> localPath_;
    platform::ui::ImageLoader* loader_;
    platform::ui::ZoomPanView* zoom_ = nullptr;
    bool loaded_ = false;
    bool failed_ = false;
};

}  // namespace tandrell::chat::screens
