#pragma once

#include "shell/i18n/translations.h"
#include "shell/theme/app_theme.h"

#include <QtCore/QString>
#include <QtGui/QColor>
#include <QtGui/QImage>
#include <QtWidgets/QWidget>

#include <functional>

namespace tandrell::shell::testkit {

// A top-level view in one theme and one language, as the root of the interface sets them up.
struct Scene {
    bool dark = false;
    bool rightToLeft = false;

    QString suffix() const;
    const AppTheme& theme() const { return dark ? darkTheme() : lightTheme(); }
};

// The built-in table with the API double's Arabic texts laid over it.
TranslationTable arabicTexts();

// A window-sized root with the scene's theme, translations and direction (right to left with the API double's
// Arabic texts), holding what `build` makes (given the root as its view context).
QWidget* sceneRoot(const Scene& scene, const std::function<QWidget*(QWidget* context)>& build,
                   QSize size = {900, 640});

// Writes the widget's picture to the build's screenshot folder; returns the file's path.
QString saveScreenshot(QWidget* widget, const QString& name);

// Lets layout, queued deliveries and frame callbacks run.
void settle(int ms = 50);

// Reading pictures back, so a screenshot test can assert what it shows.
// Whether two colours are alike within `tolerance` on each channel (alpha ignored).
bool alike(QColor a, QColor b, int tolerance = 8);
// The box of the pixels in `area` that differ from `background` by more than `tolerance`; empty when none.
QRect inkBounds(const QImage& picture, QRect area, QColor background, int tolerance = 40);
// Which way an arrow drawn in `area` on `background` points: its head spans more height than its tail.
enum class Pointing { left, right, unclear };
Pointing arrowPointing(const QImage& picture, QRect area, QColor background);

}  // namespace tandrell::shell::testkit
