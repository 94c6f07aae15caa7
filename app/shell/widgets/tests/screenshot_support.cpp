#include "screenshot_support.h"

#include "demo_locales.h"
#include "platform/ui/tests/router_test_support.h"
#include "shell/i18n/fallback_translations.h"
#include "shell/theme/app_colors_context.h"

#include <QtCore/QDir>
#include <QtWidgets/QVBoxLayout>

namespace tandrell::shell::testkit {

TranslationTable arabicTexts() {
    FallbackTranslations::preload();
    TranslationTable table = FallbackTranslations::bundledMap();
    const nlohmann::ordered_json tables = tandrell::testkit::demoLocaleTables();
    for (const auto& [key, text] : tables.at("ar").items()) {
        table[QString::fromStdString(key)] = QString::fromStdString(text.get<std::string>());
    }
    return table;
}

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
    layout->addWidget(build(root));
    root->resize(size);
    return root;
}

QString saveScreenshot(QWidget* widget, const QString& name) {
    const QString folder = QStringLiteral(TANDRELL_SCREENSHOT_DIR);
    QDir().mkpath(folder);
    const QString path = QDir(folder).filePath(name + QStringLiteral(".png"));
    widget->grab().save(path);
    return path;
}

void settle(int ms) {
    platform::ui::testkit::waitUntil([] { return false; }, ms);
}

}  // namespace tandrell::shell::testkit
