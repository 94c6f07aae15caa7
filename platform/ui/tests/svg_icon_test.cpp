/*
 * Writes an SVG of one square into a temporary directory, has SvgIcon render it in several
 * colours, sizes and pixel ratios, and checks the dimensions and middle pixel of each pixmap. A
 * second test asks for a path that does not exist and expects a null pixmap.
 */
#include "platform/ui/svg_icon.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>

#include <gtest/gtest.h>

namespace platform::ui {
namespace {

// A shape that covers the icon's middle.
QString squareSvg(const QTemporaryDir& dir) {
    const QString path = dir.filePath(QStringLiteral("square.svg"));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    // The square spans 4 to 20 of 24 units, so the middle pixel lies well away from its blended
    // edges.
    file.write(R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><rect x="4" y="4" )"
               R"(width="16" height="16" fill="#000"/></svg>)");
    return path;
}

QColor middleOf(const QPixmap& pixmap) {
    const QImage image = pixmap.toImage();
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

// The same icon asked again, in other colours and sizes, is drawn as asked each time.
TEST(SvgIconTest, EachColourSizeAndScaleOfAnIconIsDrawnAsAsked) {
    const QTemporaryDir dir;
    const QString path = squareSvg(dir);
    struct Ask {
        QColor color;
        int size;
        qreal ratio;
    };
    QColor translucentBlue(Qt::blue);
    translucentBlue.setAlphaF(0.7f);
    // Red at 24 returns after blue, and the last two differ only in ratio: 16 at 2.0 must give
    // 32x32 pixels.
    const Ask asks[] = {{Qt::red, 24, 1.0},         {Qt::blue, 24, 1.0}, {Qt::red, 24, 1.0},
                        {translucentBlue, 24, 1.0}, {Qt::red, 16, 1.0},  {Qt::red, 16, 2.0}};
    for (const Ask& ask : asks) {
        SCOPED_TRACE(ask.color.name(QColor::HexArgb).toStdString() + " at " + std::to_string(ask.size));
        const QPixmap pixmap = SvgIcon::pixmap(path, ask.color, ask.size, ask.ratio);
        EXPECT_EQ(pixmap.size(), QSize(ask.size, ask.size) * ask.ratio);
        EXPECT_EQ(pixmap.devicePixelRatio(), ask.ratio);
        const QColor middle = middleOf(pixmap);
        EXPECT_EQ(middle.rgb(), ask.color.rgb());
        // One 8-bit step is allowed, since 0.7 * 255 = 178.5 has no exact value.
        EXPECT_NEAR(middle.alphaF(), ask.color.alphaF(), 1.0 / 255);
    }
}

TEST(SvgIconTest, AFileThatCannotBeReadGivesANullPixmap) {
    EXPECT_TRUE(SvgIcon::pixmap(QStringLiteral("/nonexistent/icon.svg"), Qt::red, 24).isNull());
}

}  // namespace
}  // namespace platform::ui
