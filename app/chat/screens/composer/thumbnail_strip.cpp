/*
 * Shows one square tile per picked file in a horizontally scrolling row. setFiles compares the new
 * paths with those of the tiles: equal paths just send each tile its new selected state, other
 * paths rebuild the row. Each tile paints its picture or icon, then a border whose strength
 * follows one animated number, its emphasis. Clicks leave as the selected and removeRequested
 * signals and change nothing here, so the receiver has to call setFiles again for the row to
 * follow.
 */
#include "chat/screens/composer/thumbnail_strip.h"

#include "chat/screens/composer/caption_preview.h"
#include "chat/screens/composer/file_kind.h"
#include "platform/ui/svg_icon.h"

#include <QtCore/QVariantAnimation>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QToolButton>

#include <functional>
#include <map>

namespace tandrell::chat::screens {

namespace {

constexpr int kRemoveSize = 20;
// Alpha of the border at emphasis 0; paintEvent goes from here up to 255.
constexpr int kPlainAlpha = 70;

QString fallbackIcon(FileKind kind) {
    switch (kind) {
        case FileKind::video:
            return QStringLiteral(":/icons/filled_videocam.svg");
        case FileKind::audio:
            return QStringLiteral(":/icons/filled_audiotrack.svg");
        // An image whose thumbnail came out null lands here too and shows the plain file icon.
        default:
            return QStringLiteral(":/icons/filled_insert_drive_file.svg");
    }
}

class Tile : public QWidget {
public:
    Tile(const PickedFile& file, QImage image, bool selected, QWidget* parent)
        : QWidget(parent),
          kind_(fileKindOf(file.path)),
          image_(std::move(image)),
          emphasis_(selected ? 1.0 : 0.0),
          motion_(new QVariantAnimation(this)) {
        motion_->setDuration(static_cast<int>(ThumbnailStrip::kBorderDuration.count()));
        // The animation's value is copied into emphasis_, so paintEvent, emphasis() and the next
        // setSelected all read the strength last set.
        connect(motion_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
            emphasis_ = value.toDouble();
            update();
        });
        setFixedSize(ThumbnailStrip::kTileSize, ThumbnailStrip::kTileSize);
        setCursor(Qt::PointingHandCursor);
        remove_ = new QToolButton(this);
        remove_->setFixedSize(kRemoveSize, kRemoveSize);
        remove_->setIconSize(QSize(14, 14));
        remove_->setIcon(
            platform::ui::SvgIcon::icon(QStringLiteral(":/icons/filled_close.svg"), Qt::white, 14));
        remove_->setStyleSheet(
            QStringLiteral("QToolButton { background: rgba(0,0,0,170); border-radius: 10px; }"));
        // Uses the width fixed above: 64 - 20 - 2 puts the button at x = 42, two pixels from the
        // top and right edges.
        remove_->move(width() - kRemoveSize - 2, 2);
    }
    QToolButton* removeButton() const { return remove_; }
    double emphasis() const { return emphasis_; }
    // Moves the border towards the shown or the plain one from where it is drawn now.
    void setSelected(bool selected) {
        const double target = selected ? 1.0 : 0.0;
        // Once an animation has been set up, its end value tells where the border is heading, even
        // halfway; before that only emphasis_ does. Asking again for the same target leaves a
        // running animation alone instead of restarting it.
        if (motion_->endValue().isValid() ? motion_->endValue().toDouble() == target : emphasis_ == target)
            return;
        motion_->stop();
        // Starting from the drawn value avoids a jump on reversal: a border at 0.4 sent back to
        // plain runs from 0.4 to 0.
        motion_->setStartValue(emphasis_);
        motion_->setEndValue(target);
        motion_->start();
    }
    std::function<void()> onClick;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath box;
        // A stroke is centred on its path, so without this inset the outer half of the border
        // would fall outside the widget.
        box.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 8, 8);
        painter.fillPath(box, QColor(0x2A, 0x2A, 0x2E));
        // The clip is for the picture alone; restore() drops it before the border is drawn, which
        // would otherwise lose its outer half.
        painter.save();
        painter.setClipPath(box);
        if (!image_.isNull()) {
            // Scaled to cover the tile and centred, the overhang being clipped. A 200 by 100 image
            // becomes 128 by 64 and is drawn from x = (64 - 128) / 2 = -32.
            const QSize cover = image_.size().scaled(size(), Qt::KeepAspectRatioByExpanding);
            painter.drawImage(
                QRect(QPoint((width() - cover.width()) / 2, (height() - cover.height()) / 2), cover), image_);
        } else {
            const int icon = 28;
            painter.drawPixmap(
                (width() - icon) / 2, (height() - icon) / 2,
                platform::ui::SvgIcon::pixmap(fallbackIcon(kind_), Qt::white, icon, devicePixelRatioF()));
        }
        painter.restore();
        // At emphasis 0.5 the alpha is 70 + 185 * 0.5, cut to 162, and the width is 2.
        painter.setPen(
            QPen(QColor(255, 255, 255, static_cast<int>(kPlainAlpha + (255 - kPlainAlpha) * emphasis_)),
                 1.0 + 2.0 * emphasis_));
        painter.drawPath(box);
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        // A press that is dragged off the tile and released outside selects nothing.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onClick) {
            onClick();
        }
    }

private:
    FileKind kind_;
    QImage image_;
    double emphasis_;
    QVariantAnimation* motion_;
    QToolButton* remove_;
};

}  // namespace

ThumbnailStrip::ThumbnailStrip(QWidget* parent) : QScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    setFixedHeight(kTileSize + 20);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(true);
    setStyleSheet(
        QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    row_ = new QWidget;
    auto* layout = new QHBoxLayout(row_);
    layout->setContentsMargins(12, 8, 12, 8);
    layout->setSpacing(8);
    // The stretch stays behind the tiles, which are inserted before it, and so packs a short row
    // to the left.
    layout->addStretch();
    setWidget(row_);
}

void ThumbnailStrip::setFiles(const std::vector<PickedFile>& files, int selectedIndex) {
    // Order and duplicates count in this comparison, the files' other fields do not. An index
    // outside the list, such as -1, leaves no tile selected.
    std::vector<QString> paths;
    for (const PickedFile& file : files) {
        paths.push_back(file.path);
    }
    if (paths == paths_) {
        // Only the shown file changed: the tiles stay and their borders move.
        for (int index = 0; index < tileCount(); ++index) {
            static_cast<Tile*>(tiles_[static_cast<std::size_t>(index)])->setSelected(index == selectedIndex);
        }
        return;
    }
    paths_ = std::move(paths);
    auto* layout = static_cast<QHBoxLayout*>(row_->layout());
    for (QWidget* tile : tiles_) {
        // A hidden widget takes no room in the layout, so the old tiles leave no gap while they
        // await deletion.
        tile->hide();
        tile->deleteLater();  // the change may come from the tile's own click
    }
    tiles_.clear();
    for (int index = 0; index < static_cast<int>(files.size()); ++index) {
        const PickedFile& file = files[static_cast<std::size_t>(index)];
        // A new tile starts at its final emphasis, so a rebuilt row shows its borders without
        // animation.
        auto* tile = new Tile(file, thumbnailOf(file.path), index == selectedIndex, row_);
        // The captured index stays right because any change of the paths, even of their order
        // alone, replaces the tiles.
        tile->onClick = [this, index] {
            Q_EMIT selected(index);
        };
        connect(tile->removeButton(), &QToolButton::clicked, this,
                [this, index] { Q_EMIT removeRequested(index); });
        // Old tiles may still be in the layout; inserting at index puts the new ones in front of
        // them and of the stretch.
        layout->insertWidget(index, tile);
        tiles_.push_back(tile);
    }
}

// The returned reference survives later insertions because a std::map does not move its elements.
// Null images are stored as well, so a file that is no image or did not decode is not tried again.
const QImage& ThumbnailStrip::thumbnailOf(const QString& path) {
    const auto found = thumbnails_.find(path);
    if (found != thumbnails_.end()) {
        return found->second;
    }
    QImage image;
    if (fileKindOf(path) == FileKind::image) {
        image = decodePreviewImage(path, QSize(kTileSize * 2, kTileSize * 2));
    }
    return thumbnails_.emplace(path, std::move(image)).first->second;
}

int ThumbnailStrip::tileCount() const {
    return static_cast<int>(tiles_.size());
}

// Gives null for an index out of range, which emphasis() and removeButton() rely on for their own
// 0.0 and null.
QWidget* ThumbnailStrip::tile(int index) const {
    return index >= 0 && index < tileCount() ? tiles_[static_cast<std::size_t>(index)] : nullptr;
}

double ThumbnailStrip::emphasis(int index) const {
    // The cast holds because setFiles puts nothing but Tile objects into tiles_.
    const auto* found = static_cast<const Tile*>(tile(index));
    return found != nullptr ? found->emphasis() : 0.0;
}

QWidget* ThumbnailStrip::removeButton(int index) const {
    auto* found = static_cast<Tile*>(tile(index));
    return found != nullptr ? found->removeButton() : nullptr;
}

}  // namespace tandrell::chat::screens
