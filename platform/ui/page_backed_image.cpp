/*
 * Gives an image its own anonymous memory mapping on Unix and ties the unmapping to QImage's
 * cleanup callback; elsewhere it returns an ordinary QImage.
 */
#include "platform/ui/page_backed_image.h"

#if defined(Q_OS_UNIX)
#include <sys/mman.h>
#endif

#include <cstddef>

namespace platform::ui {

#if defined(Q_OS_UNIX)

namespace {

struct Mapping {
    void* address;
    std::size_t bytes;
};

// QImage calls this once the last copy sharing the pixels is gone; munmap needs the length as well
// as the address, hence the Mapping record.
void unmap(void* info) {
    auto* mapping = static_cast<Mapping*>(info);
    munmap(mapping->address, mapping->bytes);
    delete mapping;
}

}  // namespace

// A row of 5 pixels at 24 bits is 120 bits, rounded up to 4 words of 32 bits, so 16 bytes.
QImage pageBackedImage(QSize pixels, QImage::Format format) {
    const int depth = QImage(1, 1, format).depth();
    if (pixels.isEmpty() || depth <= 0)
        return {};
    // Rows on 32-bit boundaries, as QImage lays out its own.
    const qsizetype bytesPerLine = ((qsizetype(pixels.width()) * depth + 31) / 32) * 4;
    const auto bytes = std::size_t(bytesPerLine) * std::size_t(pixels.height());
    void* address = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (address == MAP_FAILED)
        return {};
    return QImage(static_cast<uchar*>(address), pixels.width(), pixels.height(), bytesPerLine, format, &unmap,
                  new Mapping{address, bytes});
}

#else

QImage pageBackedImage(QSize pixels, QImage::Format format) {
    return QImage(pixels, format);
}

#endif

}  // namespace platform::ui
