/*
 * Decodes a local image for preview, asking for a smaller decode only when its reported size
 * exceeds the bound.
 */
#include "chat/screens/composer/preview_image.h"

#include <QtGui/QImageReader>

namespace tandrell::chat::screens {

QImage decodePreviewImage(const QString& path, QSize bound) {
    QImageReader reader(path);
    reader.setAutoTransform(true);
    reader.setAllocationLimit(kPreviewAllocationLimitMb);
    const QSize size = reader.size();
    if (size.isValid() && (size.width() > bound.width() || size.height() > bound.height())) {
        // With a 2560 square bound, 5120x2560 becomes 2560x1280.
        reader.setScaledSize(size.scaled(bound, Qt::KeepAspectRatio));
    }
    return reader.read();
}

}  // namespace tandrell::chat::screens
