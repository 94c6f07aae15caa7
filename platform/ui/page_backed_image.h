#pragma once

#include <QtGui/QImage>

namespace platform::ui {

// An image of `pixels` whose memory is mapped for it alone, so the system takes it back the moment the
// image goes. A large image from the heap instead stays resident after it is freed, in the arena of the
// thread that made it, which its other threads do not reuse. For images kept a while and let go whole (a
// view's layers); a null image when the memory cannot be had. Any thread.
QImage pageBackedImage(QSize pixels, QImage::Format format);

}  // namespace platform::ui
