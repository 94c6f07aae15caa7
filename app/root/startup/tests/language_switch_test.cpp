// The first road with the product's own wiring: the start frame runs the real bootstrap against the API
// double, the root shows the login screen in the language of the server's tables, and a language chosen while
// it is shown reaches every text on it without losing what was typed.
#include "accounts/auth_desktop_scaffold.h"
#include "accounts/login_screen.h"
#include "api_server.h"
#include "core/device/secure_kv_storage.h"
#include "platform/system/memory_secure_store.h"
#include "platform/ui/page_stack.h"
#include "root/startup/desktop_bootstrap_app.h"
#include "shell/config/app_configuration_cubit.h"
#include "shell/i18n/translations_delegate.h"
#include "shell/theme/app_colors_context.h"
#include "shell/theme/app_theme.h"
#include "shell/widgets/app_form_field.h"
#include "startup_fixture.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

namespace tandrell::shell {
namespace {

using core::models::Json;

// The server's tables of the sign-in texts; the keys it leaves out keep their built-in English.
const Json& serverTables() {
    // Each inner list is a pair that begins with a string, which makes the JSON library build
    // objects, not arrays. The German table covers more keys than the English and Hebrew ones.
    static const Json tables = {
        {"en",
         {{"welcomeBackTitle", "Welcome back"},
          {"email", "E-mail"},
          {"emailRequired", "Please enter your e-mail"},
          {"login", "Sign in"}}},
        {"de",
         {{"welcomeBackTitle", "Willkommen zurück"},
          {"loginSubtitle", "Melden Sie sich an, um mit dem Support zu schreiben und Anrufe anzunehmen."},
          {"loginHeroTitle", "Support mit einem Klick"},
          {"email", "E-Mail-Adresse"},
          {"enterYourEmail", "E-Mail-Adresse eingeben"},
          {"emailRequired", "Bitte geben Sie Ihre E-Mail-Adresse ein"},
          {"password", "Passwort"},
          {"rememberMe", "Angemeldet bleiben"},
          {"forgotYourPassword", "Passwort vergessen?"},
          {"resetHere", "Hier zurücksetzen"},
          {"login", "Anmelden"},
          {"dontHaveAnAccount", "Noch kein Konto?"},
          {"signUp", "Registrieren"}}},
        {"he",
         {{"welcomeBackTitle", "ברוכים השבים"},
          {"email", "דואר אלקטרוני"},
          {"emailRequired", "נא להזין דואר אלקטרוני"},
          {"password", "סיסמה"},
          {"login", "כניסה"}}},
    };
    return tables;
}

// Runs the real start frame against an API double that serves the tables above. The helpers look
// the login screen up on each call, so the test can tell whether a change of language kept the
// same screen or built another.
class LanguageSwitchTest : public testkit::StartupFixture {
protected:
    void SetUp() override {
        ASSERT_NE(server.start(), 0);
        // The tables are in place before the test creates the frame, because the program asks for
        // them while it starts.
        server.store().localeTables = serverTables();
        QFile env(folder.filePath(QStringLiteral(".env")));
        ASSERT_TRUE(env.open(QIODevice::WriteOnly));
        env.write(QStringLiteral("API_URL=%1\n").arg(server.baseUrl()).toUtf8());
        env.close();
        Vars::setEnvAssetPath(env.fileName());
        core::SecureKvStorage::install(std::make_shared<platform::system::MemorySecureStore>());
        // Drops tables that an earlier test in this process may have left in memory, so the texts
        // come from this server.
        TranslationsDelegate::resetMemoryCache();
    }
    void TearDown() override {
        // The frame is destroyed while the secure store is still installed, since the program may
        // use the store as it closes.
        frame.reset();
        core::SecureKvStorage::install(nullptr);
    }

    // The login screen once it is built and laid out for the wide window.
    accounts::LoginScreen* loginScreen() const {
        auto* screen = frame->findChild<accounts::LoginScreen*>();
        auto* scaffold = screen != nullptr ? screen->findChild<accounts::AuthDesktopScaffold*>() : nullptr;
        // A screen whose scaffold is not yet wide counts as absent, so that the checks and
        // pictures do not meet a half-built layout.
        return scaffold != nullptr && scaffold->isWide() ? screen : nullptr;
    }
    // Uses the screen without a null check, as loginLabel() does, so call either only once
    // loginScreen() has returned one.
    QString title() const { return loginScreen()->findChild<QLabel*>(QStringLiteral("AuthTitle"))->text(); }
    QString loginLabel() const {
        return loginScreen()->findChild<QLabel*>(QStringLiteral("LoginLabel"))->text();
    }
    // The pictures are saved for people to look at; nothing in the test compares them. The folder
    // is fixed when the test is built.
    void screenshot(const QString& name) const {
        QCoreApplication::processEvents();  // the pending layouts, so the picture shows what the user sees
        frame->grab().save(QDir(QStringLiteral(TANDRELL_SCREENSHOT_DIR)).filePath(name));
    }

    QTemporaryDir folder;
    tandrell::testkit::ApiServer server;
    // Last of the members, and so destroyed before the server and the folder even without
    // TearDown.
    std::unique_ptr<DesktopBootstrapApp> frame;
};

TEST_F(LanguageSwitchTest, ALanguageChosenWhileTheLoginScreenIsShownReachesItsTexts) {
    frame = std::make_unique<DesktopBootstrapApp>();
    // This width gives the wide layout that loginScreen() waits for.
    frame->resize(1280, 800);
    frame->show();
    // The order of the two conditions matters: title() may only be called when the screen exists.
    ASSERT_TRUE(
        waitUntil([&] { return loginScreen() != nullptr && title() == QStringLiteral("Welcome back"); }));
    EXPECT_FALSE(contains(logged, "SEVERE")) << "a clean road up to the first screen";
    accounts::LoginScreen* screen = loginScreen();
    // Typed before the change of language; the same text is expected afterwards, which a rebuilt
    // field would have lost.
    QTest::keyClicks(screen->passwordField()->field(), QStringLiteral("typed before"));
    // The e-mail field is still empty, so its rule fails and shows an error. That puts one more
    // text on screen, one that appears only after validation and must change language too.
    EXPECT_FALSE(screen->emailField()->validate());  // the e-mail rule's answer is on screen
    EXPECT_EQ(screen->emailField()->errorLabel()->text(), QStringLiteral("Please enter your e-mail"));
    screenshot(QStringLiteral("language_switch_before_light.png"));

    AppConfigurationCubit& configuration = Vars::appConfigurationCubit();
    configuration.updateLocale(AppLocale::of("de", "DE"));
    ASSERT_TRUE(waitUntil([&] { return title() == QStringLiteral("Willkommen zurück"); }));
    // Compares addresses: an equal pointer means the widget was kept and its texts were changed in
    // place.
    EXPECT_EQ(loginScreen(), screen) << "the same screen, not a new one";
    EXPECT_EQ(screen->emailField()->label()->text(), QStringLiteral("E-Mail-Adresse"));
    // validate() is not called again, so the error already on screen must itself have been
    // translated.
    EXPECT_EQ(screen->emailField()->errorLabel()->text(),
              QStringLiteral("Bitte geben Sie Ihre E-Mail-Adresse ein"));
    EXPECT_EQ(loginLabel(), QStringLiteral("Anmelden"));
    EXPECT_EQ(screen->passwordField()->field()->text(), QStringLiteral("typed before"));
    // German keeps the left-to-right direction, which gives the later change to Hebrew something
    // to differ from.
    EXPECT_EQ(screen->layoutDirection(), Qt::LeftToRight);
    EXPECT_EQ(screen->locale().language(), QLocale::German) << "dates and times read in the chosen language";
    screenshot(QStringLiteral("language_switch_after_light.png"));

    configuration.updateDarkMode(true);
    const QColor darkBackground = darkTheme().colors.background;
    // The theme may reach the root only after some turns of the event loop, so the picture waits
    // until the root's background is the dark theme's.
    ASSERT_TRUE(
        waitUntil([&] { return AppColorsContext::appColors(frame->root()).background == darkBackground; }));
    screenshot(QStringLiteral("language_switch_after_dark.png"));

    configuration.updateLocale(AppLocale::of("he", "IL"));
    // Waits for the login button's text, which the Hebrew table provides. The dark theme set
    // before stays on, so the last picture shows both changes together.
    ASSERT_TRUE(waitUntil([&] { return loginLabel() == QString::fromUtf8("כניסה"); }));
    // The screen must turn around as well as change its words; it is still the widget found at the
    // start.
    EXPECT_EQ(screen->layoutDirection(), Qt::RightToLeft);
    EXPECT_EQ(screen->locale().language(), QLocale::Hebrew);
    screenshot(QStringLiteral("language_switch_after_rtl_dark.png"));
}

}  // namespace
}  // namespace tandrell::shell
