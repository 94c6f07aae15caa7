/*
 * Decodes an image in one blocking call, going by the caller's format, not the file's content.
 */
#include "platform/ui/bundled_image.h"

#include <QtGui/QImageReader>

namespace platform::ui {

QImage readBundledImage(const QString& path, const char* format) {
    QImageReader reader(path, format);
    reader.setAutoDetectImageFormat(false);
    return reader.read();
}

}  // namespace platform::ui
