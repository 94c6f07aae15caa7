/*
 * Paints one of two bundled logo images so that it covers the whole widget. The variant is chosen
 * anew at each paint from the theme setting, so the constructor only has to turn a theme change
 * into a repaint.
 */
#include "shell/widgets/app_logo.h"

#include "platform/ui/bundled_image.h"
#include "shell/theme/theme_mode_setting.h"

#include <QtGui/QImage>
#include <QtGui/QPainter>

#include <cmath>

namespace tandrell::shell {

AppLogo::AppLogo(double width, double height, bool forceDark, QWidget* parent)
    : QWidget(parent),
      size_(static_cast<int>(std::lround(width)), static_cast<int>(std::lround(height))),
      forceDark_(forceDark) {
    setFixedSize(size_);
    setAttribute(Qt::WA_TranslucentBackground);
    connect(&ThemeModeSetting::instance(), &ThemeModeSetting::changed, this, qOverload<>(&QWidget::update));
}

bool AppLogo::showsDark() const {
    const ThemeModeSetting& setting = ThemeModeSetting::instance();
    // No choice and a choice of light are different states: only without a choice does the
    // system's setting count. `forceDark_` can turn light into dark, but not the reverse.
    if (!setting.isDarkMode()) {
        return setting.systemIsDark() || forceDark_;
    }
    return *setting.isDarkMode() || forceDark_;
}

void AppLogo::paintEvent(QPaintEvent*) {
    static const QImage dark = platform::ui::readBundledImage(QString::fromLatin1(kDarkAsset), "png");
    static const QImage light = platform::ui::readBundledImage(QString::fromLatin1(kLightAsset), "png");
    const QImage& image = showsDark() ? dark : light;
    if (image.isNull()) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setClipRect(rect());
    // The larger scale wins and the overflow is clipped evenly: a 400x100 image in a 120x35 box
    // becomes 140x35 and starts at x = -10.
    const QSizeF scaled = QSizeF(image.size()).scaled(QSizeF(size()), Qt::KeepAspectRatioByExpanding);
    painter.drawImage(QRectF((width() - scaled.width()) / 2.0, (height() - scaled.height()) / 2.0,
                             scaled.width(), scaled.height()),
                      image);
}

}  // namespace tandrell::shell
