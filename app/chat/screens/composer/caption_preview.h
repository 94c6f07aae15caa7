#pragma once

#include "chat/engine/picked_file.h"
#include "chat/screens/composer/file_kind.h"
#include "chat/screens/composer/preview_image.h"

#include <QtCore/QPointer>
#include <QtGui/QImage>
#include <QtWidgets/QWidget>

class QMediaPlayer;
class QVideoSink;

namespace platform::ui {
class CircularSpinner;
class ZoomPanView;
}  // namespace platform::ui

namespace tandrell::chat::screens {

// The large preview of one file on the caption screen: an image zoomable and pannable (a broken-image icon
// when it cannot be decoded), a video that plays once with a play/pause icon over its centre (a spinner
// until it is ready), or an icon with the name and size of an audio file or document.
class CaptionPreview : public QWidget {
    Q_OBJECT
public:
    // The largest size an image is decoded at, and the decoder's allocation limit in megabytes.
    static constexpr QSize kImageBound = kPreviewImageBound;
    static constexpr int kAllocationLimitMb = kPreviewAllocationLimitMb;

    explicit CaptionPreview(PickedFile file, QWidget* parent = nullptr);
    ~CaptionPreview() override;

    const PickedFile& file() const { return file_; }
    FileKind kind() const { return kind_; }
    bool videoReady() const { return videoReady_; }
    bool imageBroken() const { return kind_ == FileKind::image && image_.isNull(); }
    QMediaPlayer* player() const { return player_; }
    // Pauses a playing video and plays a paused one.
    void togglePlayback();

Q_SIGNALS:
    void videoReadyChanged(bool ready);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildImage();
    void buildVideo();
    void buildInfo();
    QRect videoRect() const;
    QRect playIconRect() const;

    PickedFile file_;
    FileKind kind_;
    QImage image_;
    platform::ui::ZoomPanView* zoom_ = nullptr;
    QMediaPlayer* player_ = nullptr;
    QVideoSink* sink_ = nullptr;
    QImage frame_;
    bool videoReady_ = false;
    platform::ui::CircularSpinner* spinner_ = nullptr;
};

}  // namespace tandrell::chat::screens
