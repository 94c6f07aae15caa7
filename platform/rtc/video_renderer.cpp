#include "platform/rtc/video_renderer.h"

#include "platform/rtc/remote_track.h"

#include <QPainter>

namespace platform::rtc {

VideoRenderer::VideoRenderer(QObject* parent) : QObject(parent) {}

void VideoRenderer::initialize() {
    m_initialized = true;
}

void VideoRenderer::setSource(RemoteTrack* track) {
    disconnect(m_connection);
    m_source = track;
    m_frame = track ? track->lastFrame() : QImage();
    if (track) {
        m_connection = connect(track, &RemoteTrack::frameReceived, this, [this](const QImage& frame) {
            if (m_initialized) {
                m_frame = frame;
                Q_EMIT frameChanged();
            }
        });
    }
    Q_EMIT frameChanged();
}

VideoRendererWidget::VideoRendererWidget(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void VideoRendererWidget::setRenderer(VideoRenderer* renderer) {
    disconnect(m_connection);
    m_renderer = renderer;
    if (renderer) {
        m_connection = connect(renderer, &VideoRenderer::frameChanged, this, qOverload<>(&QWidget::update));
    }
    update();
}

QRect VideoRendererWidget::frameRect() const {
    if (!m_renderer || m_renderer->frame().isNull()) {
        return {};
    }
    const QSize fitted = m_renderer->frameSize().scaled(size(), Qt::KeepAspectRatio);
    return QRect(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
}

void VideoRendererWidget::paintEvent(QPaintEvent*) {
    const QRect target = frameRect();
    if (target.isEmpty()) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(target, m_renderer->frame());
}

}  // namespace platform::rtc
