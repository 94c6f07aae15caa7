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
    bool isInitialized() const { return m_initialized; }
    void setSource(RemoteTrack* track);
    RemoteTrack* source() const { return m_source; }
    QImage frame() const { return m_frame; }
    QSize frameSize() const { return m_frame.size(); }

Q_SIGNALS:
    void frameChanged();

private:
    bool m_initialized = false;
    QPointer<RemoteTrack> m_source;
    QMetaObject::Connection m_connection;
    QImage m_frame;
};

// Draws a renderer's frame scaled to fit inside the widget, never cropped or mirrored.
class VideoRendererWidget : public QWidget {
    Q_OBJECT
public:
    explicit VideoRendererWidget(QWidget* parent = nullptr);
    void setRenderer(VideoRenderer* renderer);
    VideoRenderer* renderer() const { return m_renderer; }
    // Where the frame lands inside the widget (empty without a frame).
    QRect frameRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPointer<VideoRenderer> m_renderer;
    QMetaObject::Connection m_connection;
};

}  // namespace platform::rtc
