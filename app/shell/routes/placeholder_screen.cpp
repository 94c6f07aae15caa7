/*
 * Shows one centred, translated line of text on the theme's background. The constructor turns the
 * screen name into a translation key once and registers a function that fills the label again when
 * the language changes. Painting looks up the theme each time, so the widget stores no colours.
 */
#include "shell/routes/placeholder_screen.h"

#include "platform/ui/language_change.h"
#include "shell/i18n/translations.h"
#include "shell/theme/app_colors_context.h"

#include <QtGui/QPainter>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include <map>

namespace tandrell::shell {

// The map is built on the first call and shared by later ones. A name that is not listed gets the
// general key "placeholderComingSoon", so a new screen works before it has a text of its own.
QString PlaceholderScreen::textKey(const QString& screenName) {
    static const std::map<QString, QString> keys{
        {QStringLiteral("SplashScreen"), QStringLiteral("desktopLoadingGettingThere")},
        {QStringLiteral("LoginScreen"), QStringLiteral("placeholderLogin")},
        {QStringLiteral("ResetPasswordScreen"), QStringLiteral("placeholderResetPassword")},
        {QStringLiteral("RegistrationScreen"), QStringLiteral("placeholderRegistration")},
        {QStringLiteral("EmailVerificationScreen"), QStringLiteral("placeholderEmailVerification")},
        {QStringLiteral("ChatsDesktopPane"), QStringLiteral("placeholderChats")},
        {QStringLiteral("SettingsScreen"), QStringLiteral("placeholderSettings")},
        {QStringLiteral("CallDesktopView"), QStringLiteral("placeholderCall")},
        {QStringLiteral("DeveloperOptionsScreen"), QStringLiteral("placeholderDeveloperOptions")},
        {QStringLiteral("ConversationScreen"), QStringLiteral("placeholderConversation")},
    };
    const auto found = keys.find(screenName);
    return found != keys.end() ? found->second : QStringLiteral("placeholderComingSoon");
}

PlaceholderScreen::PlaceholderScreen(const QString& screenName, QWidget* parent)
    : QWidget(parent), screenName_(screenName) {
    setObjectName(screenName);
    auto* layout = new QVBoxLayout(this);
    label_ = new QLabel(this);
    label_->setObjectName(QStringLiteral("PlaceholderText"));
    // Markup characters in a translation are shown as they are and not read as rich text.
    label_->setTextFormat(Qt::PlainText);
    label_->setAlignment(Qt::AlignCenter);
    label_->setWordWrap(true);
    layout->addWidget(label_);
    const QString key = textKey(screenName);
    // The label's text is set nowhere else. The lookup starts at this widget, so the text follows
    // the translations of whatever parent it is placed under.
    platform::ui::onLanguageChange(this, [this, key] { label_->setText(I18nContextX::t(this, key)); });
}

void PlaceholderScreen::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // With no theme installed above this widget the lookup throws. It is caught here because Qt
    // does not support exceptions that leave an event handler; the palette's window colour is used
    // instead.
    try {
        painter.fillRect(rect(), AppColorsContext::appColors(this).background);
    } catch (const MissingThemeError&) {
        painter.fillRect(rect(), palette().color(QPalette::Window));
    }
}

}  // namespace tandrell::shell
