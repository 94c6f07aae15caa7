#include "shell/routes/placeholder_screen.h"

#include "shell/i18n/translations.h"
#include "shell/theme/app_colors_context.h"

#include <QtGui/QPainter>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

namespace tandrell::shell {

PlaceholderScreen::PlaceholderScreen(const QString& screenName, QWidget* parent)
    : QWidget(parent), screenName_(screenName) {
    setObjectName(screenName);
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(this);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setText(shell::tr(QStringLiteral("placeholderScreen"), {{QStringLiteral("screen"), screenName}}));
    layout->addWidget(label);
}

void PlaceholderScreen::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    try {
        painter.fillRect(rect(), AppColorsContext::appColors(this).background);
    } catch (const MissingThemeError&) {
        painter.fillRect(rect(), palette().color(QPalette::Window));
    }
}

}  // namespace tandrell::shell
