#pragma once

#include <QtCore/QString>
#include <QtGui/QImage>

namespace platform::ui {

// An image file the program ships, in a format it knows (for example "png"); a null image when it cannot be
// read. Only that format's reader is asked: probing every image plug-in by content loads them all, which at
// start-up costs more than the decoding.
QImage readBundledImage(const QString& path, const char* format);

}  // namespace platform::ui
