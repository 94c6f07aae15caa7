/*
 * Builds a sign-in screen for tests and hands back pointers to the parts a test drives. signInForm
 * stacks an updater, two fields and two buttons in a column, then gives that column to an
 * OnboardingLayout together with headerTexts, which goes in as a callback for the header.
 * busyButton makes both buttons, one idle and one loading. Texts are looked up through the context
 * given by the caller, so its translations must be installed first.
 */
#pragma once

#include "shell/i18n/translations.h"
#include "shell/widgets/app_form_field.h"
#include "shell/widgets/conditional_loader.h"
#include "shell/widgets/forced_app_updater.h"
#include "shell/widgets/onboarding_layout.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace tandrell::shell::testkit {

// A title and a subtitle for the header band, in the header's colours.
inline QWidget* headerTexts(QWidget* context, bool /*collapsed*/) {
    // The box has no parent yet, so the caller must place it in a widget tree or delete it. The
    // labels become its children through the layout.
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* title = new QLabel(I18nContextX::t(context, "welcomeBack"));
    auto* subtitle = new QLabel(I18nContextX::t(context, "signInToContinue", {{"appName", "Tandrell"}}));
    QFont font = title->font();
    // Set in pixels rather than points, so the title's size does not depend on the screen's DPI.
    font.setPixelSize(26);
    font.setBold(true);
    title->setFont(font);
    title->setStyleSheet("color: white;");
    // An alpha of 179 out of 255 is about 70 % opacity, which dims the subtitle against the title.
    subtitle->setStyleSheet("color: rgba(255, 255, 255, 179);");
    layout->addWidget(title);
    layout->addWidget(subtitle);
    return box;
}

// A raised button whose label turns into the spinner while loading.
inline QPushButton* busyButton(const QString& text, bool loading) {
    // The text goes into a child label and not into the button, so text() on the button stays
    // empty.
    auto* button = new QPushButton;
    button->setProperty("appButton", "raised");
    // QPushButton derives its size hint from its own text and icon, not from a layout inside it,
    // so the height is set by hand.
    button->setMinimumHeight(48);
    auto* layout = new QVBoxLayout(button);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* label = new QLabel(text);
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet("color: white; font-weight: 500;");
    layout->addWidget(new ConditionalLoader(label, loading));
    return button;
}

// The pointers own nothing and are good only while the widgets they point to live.
struct SignInForm {
    OnboardingLayout* frame = nullptr;
    AppFormField* email = nullptr;
    AppFormField* password = nullptr;
};

// The sign-in form as the onboarding screens build it: fields, a busy and an idle button.
inline SignInForm signInForm(QWidget* context, bool collapsed = false) {
    // The context is captured by value because the email validator copies this lambda and calls it
    // after signInForm has returned; a captured reference would dangle by then.
    const auto t = [context](const char* key) {
        return I18nContextX::t(context, key);
    };
    auto* form = new QWidget;
    auto* layout = new QVBoxLayout(form);
    layout->setSpacing(16);
    layout->addWidget(new ForcedAppUpdater);
    SignInForm out;
    out.email = new AppFormField({t("emailLabel"), false, Qt::ImhEmailCharactersOnly,
                                  QStringLiteral(":/icons/outlined_email.svg"), std::nullopt,
                                  [t](const QString& text) -> std::optional<QString> {
                                      // A single '@' anywhere is enough: "a@" passes, while "ann"
                                      // gets the error text, looked up anew at each validation.
                                      if (text.contains('@')) {
                                          return std::nullopt;
                                      }
                                      return t("authIncorrectCredentials");
                                  },
                                  t("emailHint")});
    out.password =
        new AppFormField({t("passwordLabel"),
                          true,
                          Qt::ImhHiddenText,
                          std::nullopt,
                          FieldDecoration{t("passwordHint"), QStringLiteral(":/icons/outlined_lock.svg")},
                          {},
                          QStringLiteral("ignored hint")});
    layout->addWidget(out.email);
    layout->addWidget(out.password);
    layout->addWidget(busyButton(t("loginButton"), false));
    layout->addWidget(busyButton(t("registerButton"), true));
    out.frame = new OnboardingLayout(form, headerTexts, collapsed, std::nullopt, context);
    return out;
}

}  // namespace tandrell::shell::testkit
