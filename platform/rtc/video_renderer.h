#pragma once

// A video renderer: holds the newest frame of its source track; a widget draws it.

#include <QImage>
#include <QPointer>
#include <QWidget>

namespace platform::rtc {

class RemoteTrack;

class VideoRenderer : public QObject {
    Q_OBJECT
public:
    explicit VideoRenderer(QObject* parent = nullptr);

    // Prepares the renderer; a renderer draws nothing before it.
    void initialize();
    bool isInitialized() const { return initialized_; }
    void setSource(RemoteTrack* track);
    RemoteTrack* source() const { return source_; }
    QImage frame() const { return frame_; }
    QSize frameSize() const { return frame_.size(); }

Q_SIGNALS:
    void frameChanged();

private:
    bool initialized_ = false;
    QPointer<RemoteTrack> source_;
    QMetaObject::Connection connection_;
    QImage frame_;
};

// Draws a renderer's frame scaled to fit inside the widget, never cropped or mirrored.
class VideoRendererWidget : public QWidget {
    Q_OBJECT
public:
    explicit VideoRendererWidget(QWidget* parent = nullptr);
    void setRenderer(VideoRenderer* renderer);
    VideoRenderer* renderer() const { return renderer_; }
    // Where the frame lands inside the widget (empty without a frame).
    QRect frameRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPointer<VideoRenderer> renderer_;
    QMetaObject::Connection connection_;
};

}  // namespace platform::rtc
