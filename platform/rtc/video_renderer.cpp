/*
 * Carries a remote track's frames to the screen. The renderer keeps the newest frame and signals
 * each change; the widget repaints on that signal and reads the frame back while painting. Each
 * side drops its saved connection before making a new one, so a replaced source or renderer no
 * longer reaches it.
 */
#include "platform/rtc/video_renderer.h"

#include "platform/rtc/remote_track.h"

#include <QPainter>

namespace platform::rtc {

VideoRenderer::VideoRenderer(QObject* parent) : QObject(parent) {}

void VideoRenderer::initialize() {
    initialized_ = true;
}

void VideoRenderer::setSource(RemoteTrack* track) {
    disconnect(connection_);
    source_ = track;
    frame_ = track ? track->lastFrame() : QImage();
    if (track) {
        connection_ = connect(track, &RemoteTrack::frameReceived, this, [this](const QImage& frame) {
            if (initialized_) {
                frame_ = frame;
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
    disconnect(connection_);
    renderer_ = renderer;
    if (renderer) {
        connection_ = connect(renderer, &VideoRenderer::frameChanged, this, qOverload<>(&QWidget::update));
    }
    update();
}

QRect VideoRendererWidget::frameRect() const {
    if (!renderer_ || renderer_->frame().isNull()) {
        return {};
    }
    // Scales to the largest size of the same shape that fits, then centres it: a 160x90 frame in a
    // 400x400 widget becomes 400x225, with its top at (400 - 225) / 2 = 87.
    const QSize fitted = renderer_->frameSize().scaled(size(), Qt::KeepAspectRatio);
    return QRect(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
}

void VideoRendererWidget::paintEvent(QPaintEvent*) {
    const QRect target = frameRect();
    if (target.isEmpty()) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(target, renderer_->frame());
}

}  // namespace platform::rtc
