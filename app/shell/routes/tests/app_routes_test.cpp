/*
 * Checks the route table as data, the placeholder pages as widgets, and a live Router together
 * with a RouterView. The placeholder tests change the translations or theme installed on a parent
 * widget and then read the label or the painted pixels. The fixture tests navigate with go, push
 * and pop, then look at the page on top of the stack and at a desktop frame marked by its object
 * name, which tells them where the page sits.
 */
#include "shell/routes/app_routes.h"
#include "platform/ui/router_view.h"
#include "platform/ui/tests/router_test_support.h"
#include "shell/i18n/fallback_translations.h"
#include "shell/i18n/translations.h"
#include "shell/notices/wrap_notification.h"
#include "shell/routes/placeholder_screen.h"
#include "shell/theme/app_colors_context.h"
#include "shell/theme/app_theme.h"

#include "screen_checks.h"

#include <gtest/gtest.h>
#include <QtCore/QCoreApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

namespace tandrell::shell {
namespace {

using platform::ui::Transition;
using platform::ui::testkit::waitUntil;

// Rows are compared by position, so the order in which routes() registers its pages is checked as
// well. A new route needs its row at the same place.
TEST(AppRoutesTest, TheTableOfPathsNamesFramesAndTransitions) {
    UiNotificationCubit notices;
    const platform::ui::RouteTable table = routes(ShellPages::placeholders(), notices);
    struct Row {
        QString path, name, frame;
        Transition transition;
    };
    const Row rows[] = {
        {"/", "root", "", Transition::none},
        {"/reset-password", "Reset Password", kSignedOutFrame, Transition::slide},
        {"/login", "Login", kSignedOutFrame, Transition::slide},
        {"/register", "Register", kSignedOutFrame, Transition::slide},
        {"/email-verification", "", kSignedOutFrame, Transition::slide},
        {"/chats", "chats", kSignedInFrame, Transition::none},
        {"/settings", "Settings", kSignedInFrame, Transition::slide},
        {"/call", "call", kSignedInFrame, Transition::none},
        {"/developer-options", "", kSignedInFrame, Transition::slide},
        {"/conversation", "conversation", "", Transition::slide},
    };
    // Fatal on purpose: the loop indexes both lists with the same number, so their sizes must
    // match first.
    ASSERT_EQ(table.routes().size(), std::size(rows));
    for (std::size_t at = 0; at < std::size(rows); ++at) {
        const auto& route = table.routes()[at];
        SCOPED_TRACE(rows[at].path.toStdString());
        EXPECT_EQ(route.path, rows[at].path);
        EXPECT_EQ(route.name, rows[at].name);
        EXPECT_EQ(route.shell, rows[at].frame);
        EXPECT_EQ(route.transition, rows[at].transition);
    }
}

TEST(AppRoutesTest, AutoLoginOnlyForAMapWhoseMemberIsTrue) {
    const std::pair<const char*, QVariant> cases[] = {
        {"map true", QVariantMap{{"autoLogin", true}}},
        {"hash true", QVariantHash{{"autoLogin", true}}},
        {"map false", QVariantMap{{"autoLogin", false}}},
        {"text true", QVariantMap{{"autoLogin", "true"}}},
        {"number 1", QVariantMap{{"autoLogin", 1}}},
        {"list", QVariantList{true}},
        {"bare true", QVariant(true)},
        {"none", QVariant()},
        {"other member", QVariantMap{{"auto", true}}},
    };
    for (const auto& [name, extra] : cases) {
        // The expected result is read from the case's name: it must end in "true", and the two
        // named exceptions are taken out. Only "map true" and "hash true" remain. A new case must
        // be named with this in mind.
        const bool expected = std::string(name).ends_with("true") && std::string(name) != "text true" &&
                              std::string(name) != "bare true";
        EXPECT_EQ(autoLoginFromExtra(extra), expected) << name;
    }
}

TEST(PlaceholderScreenTest, EveryPlaceholderSaysWhatComesInTheUsersLanguageAndNeverItsClassName) {
    FallbackTranslations::preload();
    UiNotificationCubit notices;
    const platform::ui::RouteTable table = routes(ShellPages::placeholders(), notices);
    QWidget root;
    // Installs a table with a single entry on the root: the built-in text with a language mark in
    // front. A match therefore shows that the text came from this table and not from the built-in
    // one.
    const auto install = [&](const QString& prefix, const QString& screen) {
        const QString key = PlaceholderScreen::textKey(screen);
        Translations::install(&root, std::make_shared<Translations>(TranslationTable{
                                         {key, prefix + FallbackTranslations::translate(key)}}));
    };
    for (const auto& route : table.routes()) {
        // Built without a parent, so no installed translations are in reach yet and the label
        // shows the built-in text.
        std::unique_ptr<QWidget> built(route.build(platform::ui::RouteContext{}));
        auto* page = qobject_cast<PlaceholderScreen*>(built.get());
        ASSERT_NE(page, nullptr) << route.path.toStdString();
        const QString name = page->screenName();
        SCOPED_TRACE(name.toStdString());
        const QString builtIn = page->label()->text();
        EXPECT_FALSE(builtIn.contains(name));
        EXPECT_NE(builtIn, PlaceholderScreen::textKey(name)) << "the built-in table has its text";

        install(QStringLiteral("[de] "), name);
        // Moving the page under the root is enough to change its text; the test calls nothing on
        // the page itself.
        page->setParent(&root);
        EXPECT_EQ(page->label()->text(), QStringLiteral("[de] ") + builtIn) << "placed under the root";
        // Here the page stays where it is and only the root's translations are replaced, which is
        // the other way a text can change.
        install(QStringLiteral("[fr] "), name);
        EXPECT_EQ(page->label()->text(), QStringLiteral("[fr] ") + builtIn) << "after a change of language";
        // Takes the page away from the root again, so the unique_ptr alone owns it when the round
        // ends.
        page->setParent(nullptr);
    }
}

TEST(PlaceholderScreenTest, ScreenshotsOfWhatASignedInUserSeesInPlaceOfTheChats) {
    FallbackTranslations::preload();
    // One round for each theme, since a text that is readable on the light background could vanish
    // on the dark one.
    for (const bool dark : {false, true}) {
        QWidget root;
        root.resize(900, 600);
        AppColorsContext::install(&root, dark ? darkTheme() : lightTheme());
        auto* layout = new QVBoxLayout(&root);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* page = new PlaceholderScreen(QStringLiteral("ChatsDesktopPane"));
        layout->addWidget(page);
        root.show();
        // Lets pending layout and paint work finish before the window is grabbed.
        QCoreApplication::processEvents();
        const QString name = dark ? QStringLiteral("placeholder_chats_dark.png")
                                  : QStringLiteral("placeholder_chats_light.png");
        const QImage shot = root.grab().toImage();
        EXPECT_TRUE(shot.save(QStringLiteral(TANDRELL_SCREENSHOT_DIR "/") + name));
        // The whole window in the theme's background, the text readable in its middle.
        SCOPED_TRACE(name.toStdString());
        const QColor background = (dark ? darkTheme() : lightTheme()).colors.background;
        // Both points lie two pixels in from opposite corners of the 900 by 600 window, as 900 - 1
        // - 2 = 897 and 600 - 1 - 2 = 597. They assume that the image has one pixel for each
        // window unit.
        for (const QPoint corner : {QPoint(2, 2), QPoint(897, 597)}) {
            EXPECT_TRUE(testkit::near(shot.pixelColor(corner), background));
        }
        EXPECT_TRUE(testkit::laidOut(page->label(), &root));
        const QRect ink = testkit::inkBox(shot, shot.rect(), background);
        ASSERT_FALSE(ink.isEmpty());
        // The middle of the window is (450, 300). The tolerance is wider downwards because the
        // visible part of the letters need not be centred in the height of the line.
        EXPECT_LE(std::abs(ink.center().x() - 450), 3) << "centred across";
        EXPECT_LE(std::abs(ink.center().y() - 300), 12) << "centred down";
        EXPECT_GE(testkit::contrast(testkit::inkColor(shot, ink, background), background), 4.5);
    }
}

// A desktop layout that shows a header above its pages, so the tests can see whether it is there.
ShellPages pagesWithLayout(std::vector<bool>* loginFlags) {
    ShellPages pages = ShellPages::placeholders();
    pages.desktopLayout = [](QWidget* content) {
        auto* frame = new QWidget;
        frame->setObjectName("DesktopLayout");
        auto* layout = new QVBoxLayout(frame);
        layout->addWidget(new QLabel("header"));
        layout->addWidget(content, 1);
        return frame;
    };
    pages.login = [loginFlags](bool autoLogin) {
        // Records the flag at each build of the page, so the list also shows how often it was
        // built. The vector must outlive the router that holds this factory.
        loginFlags->push_back(autoLogin);
        return new PlaceholderScreen("LoginScreen");
    };
    return pages;
}

// The members depend on their order: the router's factories point to `loginFlags` and `notices`,
// and the view is made from the router. Destruction runs the other way round, so the view goes
// first.
class AppRouterTest : public ::testing::Test {
protected:
    void SetUp() override {
        view.resize(900, 600);
        view.show();
    }

    // Finds the widget through the key of the last stack entry, so it gives a pushed page as well
    // as one reached with go.
    QWidget* top() const { return view.pageWidget(router->stack().back().key); }
    // Null as long as no signed-in frame has been built, which is how the tests tell the two
    // frames apart.
    QWidget* desktopLayout() const { return view.findChild<QWidget*>("DesktopLayout"); }

    std::vector<bool> loginFlags;
    UiNotificationCubit notices;
    std::unique_ptr<platform::ui::Router> router = createRouter(pagesWithLayout(&loginFlags), notices);
    // Pages come in at once.
    platform::ui::RouterView view{router.get(), nullptr,
                                  platform::ui::RouterViewOptions{std::chrono::milliseconds(0)}};
};

TEST_F(AppRouterTest, StartsOnTheSplashScreenWithTheProcessWideKey) {
    EXPECT_EQ(router->currentPath(), paths::root);
    // The key refers to the view itself, so code that holds only the key can reach the navigator's
    // widget.
    EXPECT_EQ(navigatorKey()->currentContext(), &view);
    EXPECT_EQ(top()->objectName(), "SplashScreen");
}

TEST_F(AppRouterTest, GoingToTheChatsReplacesTheSignedOutFrameByTheDesktopLayout) {
    router->go(paths::login);
    // The signed-out frame returns its content unchanged, so there is no marked widget to find.
    EXPECT_EQ(desktopLayout(), nullptr);
    router->go(paths::chats);
    ASSERT_NE(desktopLayout(), nullptr);
    EXPECT_TRUE(desktopLayout()->isAncestorOf(top()));
    EXPECT_EQ(top()->objectName(), "ChatsDesktopPane");
}

TEST_F(AppRouterTest, TheConversationIsShownFullWindowAndPoppingReturnsToTheChats) {
    router->go(paths::chats);
    // The pointer is kept across the push: the frame is hidden below the conversation but not
    // destroyed, and the same widget must be visible again after the pop.
    QWidget* layout = desktopLayout();
    router->push(paths::conversation);
    EXPECT_EQ(top()->objectName(), "ConversationScreen");
    EXPECT_FALSE(layout->isAncestorOf(top()));
    EXPECT_FALSE(layout->isVisible());
    router->pop();
    EXPECT_EQ(router->currentPath(), paths::chats);
    EXPECT_TRUE(layout->isVisible());
}

TEST_F(AppRouterTest, TheLoginScreenLearnsWhetherToSignInByItself) {
    router->go(paths::login, QVariantMap{{"autoLogin", true}});
    // Leaving for another page in between makes the router build the login page anew, so each
    // visit adds one flag.
    router->go(paths::registration);
    router->go(paths::login, QVariantMap{{"autoLogin", "true"}});
    router->go(paths::registration);
    router->go(paths::login);
    // Only the boolean true counts: the text "true" on the second visit and the missing data on
    // the third both give false.
    EXPECT_EQ(loginFlags, (std::vector<bool>{true, false, false}));
}

TEST_F(AppRouterTest, TheSettingsPageIsTheDesktopForm) {
    ShellPages pages = ShellPages::placeholders();
    std::vector<bool> forms;
    pages.settings = [&forms](bool useDesktopLayout) {
        forms.push_back(useDesktopLayout);
        // A bare widget will do, since only the argument passed to the factory matters here.
        return new QWidget;
    };
    auto own = createRouter(pages, notices);
    platform::ui::RouterView ownView(own.get());
    own->go(paths::settings);
    // One entry means that the page was built once, and its value comes from the constant in the
    // route table.
    EXPECT_EQ(forms, std::vector<bool>{true});
}

TEST_F(AppRouterTest, ANoticeReachesTheOutermostFrameOnAnyRoute) {
    // Looked up once, before any navigation. The same frame is used in every round below, so it
    // has to survive the changes of route.
    auto* frame = view.findChild<NotificationFrame*>();
    ASSERT_NE(frame, nullptr);
    // One path for each kind of place: the signed-out frame, the signed-in frame and no frame at
    // all.
    for (const QString& path : {paths::login, paths::chats, paths::conversation}) {
        router->go(path);
        notices.notify("info", "On " + path);
        ASSERT_TRUE(waitUntil([&] { return frame->notices()->currentMessage() == "On " + path; }))
            << path.toStdString();
        // Clears the bubble so that the next notice is shown at once and does not queue behind
        // this one.
        frame->notices()->dismissCurrent();
    }
}

}  // namespace
}  // namespace tandrell::shell
