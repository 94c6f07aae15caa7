#pragma once

#include "chat/engine/picked_file.h"

#include <QtWidgets/QScrollArea>

#include <QtGui/QImage>

#include <chrono>
#include <map>
#include <vector>

namespace tandrell::chat::screens {

// The caption screen's row of square tiles, one per file: the image itself, or an icon by kind. The shown
// file's tile has the stronger border, which moves between tiles over 180 ms; each tile has a small remove
// button at its top right.
class ThumbnailStrip : public QScrollArea {
    Q_OBJECT
public:
    static constexpr int kTileSize = 64;
    static constexpr std::chrono::milliseconds kBorderDuration{180};

    explicit ThumbnailStrip(QWidget* parent = nullptr);

    void setFiles(const std::vector<PickedFile>& files, int selectedIndex);
    int tileCount() const;
    QWidget* tile(int index) const;
    QWidget* removeButton(int index) const;
    // How strong a tile's border is drawn now: 1 for the shown file's, 0 for the others', between while it
    // changes.
    double emphasis(int index) const;

Q_SIGNALS:
    void selected(int index);
    void removeRequested(int index);

private:
    // Decoded once per path while the screen is up.
    const QImage& thumbnailOf(const QString& path);

    QWidget* row_;
    std::map<QString, QImage> thumbnails_;
    std::vector<QWidget*> tiles_;
    std::vector<QString> paths_;  // of the tiles, in order
};

}  // namespace tandrell::chat::screens
