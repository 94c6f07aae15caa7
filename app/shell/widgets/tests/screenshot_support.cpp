/*
 * Sets up a widget tree in one theme, language and direction, saves its picture and reads ink and
 * arrows back from pictures. A test calls sceneRoot, shows the root, lets it settle and then
 * passes it to saveScreenshot. The readers build on each other: alike decides what counts as
 * background, inkBounds boxes the rest, and arrowPointing compares such boxes at both ends of an
 * arrow.
 */
#include "screenshot_support.h"

#include "demo_locales.h"
#include "platform/ui/tests/router_test_support.h"
#include "shell/i18n/fallback_translations.h"
#include "shell/theme/app_colors_context.h"

#include <algorithm>
#include <cstdlib>

#include <QtCore/QDir>
#include <QtWidgets/QVBoxLayout>

namespace tandrell::shell::testkit {

TranslationTable arabicTexts() {
    FallbackTranslations::preload();
    // A copy, so the overlay below leaves the bundled table unchanged. Keys without an Arabic text
    // keep their bundled one.
    TranslationTable table = FallbackTranslations::bundledMap();
    // Held in a named variable because items() refers to the json it walks over. The at() call
    // below throws when there is no "ar" table.
    const nlohmann::ordered_json tables = tandrell::testkit::demoLocaleTables();
    for (const auto& [key, text] : tables.at("ar").items()) {
        table[QString::fromStdString(key)] = QString::fromStdString(text.get<std::string>());
    }
    return table;
}

// Gives "light", "dark", "light_rtl" or "dark_rtl", so pictures of different scenes get different
// file names.
QString Scene::suffix() const {
    return QString(dark ? "dark" : "light") + (rightToLeft ? "_rtl" : "");
}

QWidget* sceneRoot(const Scene& scene, const std::function<QWidget*(QWidget* context)>& build, QSize size) {
    FallbackTranslations::preload();
    auto* root = new QWidget;
    auto* layout = new QVBoxLayout(root);
    layout->setContentsMargins(0, 0, 0, 0);
    AppColorsContext::install(root, scene.theme());
    TranslationTable table = scene.rightToLeft ? arabicTexts() : FallbackTranslations::bundledMap();
    if (scene.rightToLeft) {
        root->setLayoutDirection(Qt::RightToLeft);
    }
    Translations::install(root, std::make_shared<const Translations>(std::move(table)));
    // The builder runs after theme, direction and translations are in place, because it may look
    // up its texts through the root while building.
    layout->addWidget(build(root));
    root->resize(size);
    return root;
}

QString saveScreenshot(QWidget* widget, const QString& name) {
    const QString folder = QStringLiteral(TANDRELL_SCREENSHOT_DIR);
    // mkpath also succeeds when the folder already exists, so no test has to prepare it.
    QDir().mkpath(folder);
    const QString path = QDir(folder).filePath(name + QStringLiteral(".png"));
    widget->grab().save(path);
    return path;
}

void settle(int ms) {
    // The condition never holds, so the wait lasts the full time.
    platform::ui::testkit::waitUntil([] { return false; }, ms);
}

bool alike(QColor a, QColor b, int tolerance) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

QRect inkBounds(const QImage& picture, QRect area, QColor background, int tolerance) {
    QRect ink;
    const QRect inside = area.intersected(picture.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            if (!alike(picture.pixelColor(x, y), background, tolerance))
                ink |= QRect(x, y, 1, 1);
        }
    }
    return ink;
}

Pointing arrowPointing(const QImage& picture, QRect area, QColor background) {
    const QRect ink = inkBounds(picture, area, background);
    if (ink.width() < 4)
        return Pointing::unclear;
    // Each end is a quarter of the ink's width: an arrow 24 px wide is compared by its first and
    // last 6 columns.
    const int quarter = std::max(1, ink.width() / 4);
    const int leftSpan =
        inkBounds(picture, QRect(ink.left(), ink.top(), quarter, ink.height()), background).height();
    const int rightSpan =
        inkBounds(picture, QRect(ink.right() - quarter + 1, ink.top(), quarter, ink.height()), background)
            .height();
    // The ends must differ by more than 2 px, so that smoothing does not decide: 11 against 8
    // points left, 10 against 8 is unclear.
    if (leftSpan > rightSpan + 2)
        return Pointing::left;
    if (rightSpan > leftSpan + 2)
        return Pointing::right;
    return Pointing::unclear;
}

}  // namespace tandrell::shell::testkit
