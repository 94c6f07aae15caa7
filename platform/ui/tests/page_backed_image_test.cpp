#include "platform/ui/page_backed_image.h"

#include <QtGui/QPainter>

#include <gtest/gtest.h>

namespace platform::ui {
namespace {

// The same picture painted into an image of the heap.
QImage paintedTheUsualWay(QSize size, QImage::Format format) {
    QImage image(size, format);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.fillRect(QRect(QPoint(1, 1), size / 2), QColor(0x20, 0x80, 0xC0));
    return image;
}

// Whatever the rows' length in bytes (odd widths, narrow pixels), the image holds and paints what one of
// the heap does, and a copy painted on leaves it as it was.
TEST(PageBackedImageTest, PaintsAsAnImageOfTheHeapInEachFormatAndSize) {
    for (const QImage::Format format : {QImage::Format_ARGB32_Premultiplied, QImage::Format_RGB888,
                                        QImage::Format_Grayscale8, QImage::Format_RGB16}) {
        for (const QSize size : {QSize(1, 1), QSize(333, 7), QSize(1280, 640)}) {
            SCOPED_TRACE(std::to_string(int(format)) + " " + std::to_string(size.width()) + "x" +
                         std::to_string(size.height()));
            QImage image = pageBackedImage(size, format);
            ASSERT_FALSE(image.isNull());
            EXPECT_EQ(image.size(), size);
            EXPECT_EQ(image.format(), format);
            image.fill(Qt::white);
            {
                QPainter painter(&image);
                painter.fillRect(QRect(QPoint(1, 1), size / 2), QColor(0x20, 0x80, 0xC0));
            }
            EXPECT_EQ(image, paintedTheUsualWay(size, format));
            QImage copy = image;
            copy.fill(Qt::black);
            EXPECT_EQ(image, paintedTheUsualWay(size, format)) << "the copy painted on is its own";
        }
    }
    EXPECT_TRUE(pageBackedImage(QSize(0, 5), QImage::Format_ARGB32).isNull());
}

}  // namespace
}  // namespace platform::ui
