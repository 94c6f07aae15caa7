/*
 * Shows remote video in two columns and computes the tile edges from the widget's current size,
 * after a change of renderers as well as on a resize.
 */
#include "calls/views/call_video_grid.h"

#include "platform/rtc/remote_track.h"
#include "platform/rtc/video_renderer.h"

namespace tandrell::calls {

CallVideoGrid::CallVideoGrid(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void CallVideoGrid::setRenderers(const Renderers& renderers) {
    // The maps compare ids and shared pointers, so an unchanged set keeps its tiles and the video
    // is not interrupted.
    if (renderers == renderers_) {
        return;
    }
    renderers_ = renderers;
    ++rebuilds_;
    for (QWidget* tile : tiles_) {
        delete tile;
    }
    tiles_.clear();
    for (const auto& [id, renderer] : renderers_) {
        auto* tile = new platform::rtc::VideoRendererWidget(this);
        tile->setObjectName(QString::fromStdString(id));
        tile->setRenderer(renderer.get());
        tile->show();
        tiles_.push_back(tile);
    }
    place();
}

QRect CallVideoGrid::tileRect(int index) const {
    const int rows = rowCount();
    if (rows == 0 || index < 0 || index >= tileCount()) {
        return {};
    }
    const int row = index / 2;
    const int column = index % 2;
    // Neighbouring rows compute their common edge alike, so rounding leaves no gap. Three tiles in
    // a height of 101 give rows from 0 to 50 and 50 to 101; the third sits on the left.
    const int top = height() * row / rows;
    const int bottom = height() * (row + 1) / rows;
    const int left = width() * column / 2;
    const int right = width() * (column + 1) / 2;
    return {left, top, right - left, bottom - top};
}

void CallVideoGrid::place() {
    for (int i = 0; i < tileCount(); ++i) {
        tiles_[static_cast<std::size_t>(i)]->setGeometry(tileRect(i));
    }
}

void CallVideoGrid::resizeEvent(QResizeEvent*) {
    place();
}

}  // namespace tandrell::calls
