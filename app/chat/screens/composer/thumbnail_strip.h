#pragma once

#include "chat/engine/picked_file.h"

#include <QtWidgets/QScrollArea>

#include <QtGui/QImage>

#include <map>
#include <vector>

namespace tandrell::chat::screens {

// The caption screen's row of square tiles, one per file: the image itself, or an icon by kind. The shown
// file's tile has the stronger border; each tile has a small remove button at its top right.
class ThumbnailStrip : public QScrollArea {
    Q_OBJECT
public:
    static constexpr int kTileSize = 64;

    explicit ThumbnailStrip(QWidget* parent = nullptr);

    void setFiles(const std::vector<PickedFile>& files, int selectedIndex);
    int tileCount() const;
    QWidget* tile(int index) const;
    QWidget* removeButton(int index) const;

Q_SIGNALS:
    void selected(int index);
    void removeRequested(int index);

private:
    // Decoded once per path while the screen is up.
    const QImage& thumbnailOf(const QString& path);

    QWidget* row_;
    std::map<QString, QImage> thumbnails_;
    std::vector<QWidget*> tiles_;
};

}  // namespace tandrell::chat::screens
