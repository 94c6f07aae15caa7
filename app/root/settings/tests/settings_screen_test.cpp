/*
 * Drives the settings screen in its two forms, the page at "/settings" and the compact form in a
 * dialog over "/chats", with simulated clicks and keys. Results are read from the session, the
 * configuration, the router's stack, the recorded notices and the pixels of saved pictures. A test
 * prepares session and services, calls showSettings, and then openCompact if it wants the dialog.
 * A further showSettings replaces the window, so widgets are looked up anew for each case, while
 * session, configuration and notices carry over and must be set or cleared.
 */
#include "settings_fixture.h"

#include "screen_checks.h"

#include "platform/async/completion.h"
#include "platform/async/spawn.h"
#include "root/settings/confirmation_dialog.h"
#include "root/settings/developer_access_dialog.h"
#include "root/settings/language_picker.h"
#include "root/settings/settings_screen.h"
#include "shell/widgets/avatar_circle.h"
#include "shell/widgets/settings_dialog.h"
#include "shell/widgets/toggle_switch.h"

#include "platform/ui/circular_spinner.h"

#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>

namespace tandrell::shell::testkit {
namespace {

using platform::ui::RouteContext;
using platform::ui::Transition;

// The lookups return null for a widget that is not there, and the tests use that as the sign that
// a part is not shown.
class SettingsScreenTest : public SettingsFixture {
protected:
    // "/settings" with the page form and "/chats" with a button that opens the settings dialog.
    void showSettings(const QString& at, Scene scene = {}) {
        // The factory is registered through a static call and captures this fixture, so
        // showSettings registers it afresh each time. It reads nextServices when the dialog opens,
        // not here.
        SettingsDialog::setCompactForm([this](const platform::ui::DialogHandle&) -> QWidget* {
            return new SettingsScreen(nextServices ? *nextServices : settingsServices(), false);
        });
        show(at,
             {{QStringLiteral("/settings"), QString(), QString(), Transition::none,
               [this](const RouteContext&) -> QWidget* {
                   // Runs when the route is built, so nextServices has to be set before
                   // showSettings. The last argument picks the form: true for the page, false for
                   // the compact one.
                   return new SettingsScreen(nextServices ? *nextServices : settingsServices(), true);
               }},
              {QStringLiteral("/chats"), QString(), QString(), Transition::none,
               [](const RouteContext&) -> QWidget* {
                   auto* page = new QWidget;
                   // openCompact finds the page by this name and opens the dialog from it.
                   page->setObjectName(QStringLiteral("/chats"));
                   return page;
               }}},
             scene);
    }

    void openCompact() {
        auto* page = root->findChild<QWidget*>(QStringLiteral("/chats"));
        ASSERT_NE(page, nullptr);
        // The dialog's task is spawned rather than awaited, so the test can go on while the dialog
        // is up; the poll below waits until its form is in the widget tree.
        platform::async::spawn(SettingsDialog::open(page), "test settings dialog");
        ASSERT_TRUE(waitUntil([this] { return compact() != nullptr; }));
        settle();
    }

    SettingsScreen* page() const {
        return root->findChild<SettingsScreen*>(QStringLiteral("SettingsScreen"));
    }
    // The two forms carry different object names, so this lookup does not pick up a page form.
    SettingsScreen* compact() const {
        return root->findChild<SettingsScreen*>(QString::fromLatin1(SettingsDialog::kFormName));
    }
    // Searches below the given screen's content, not the whole window, so dialogs and the other
    // form do not count. The screen may rebuild that content, so a result should not be kept
    // across a change of state.
    static QWidget* part(SettingsScreen* screen, const char* name) {
        return screen->content()->findChild<QWidget*>(QString::fromLatin1(name));
    }
    // A missing row and an empty label both give an empty string.
    static QString valueOf(SettingsScreen* screen) {
        auto* row = part(screen, "SettingsLanguageRow");
        auto* value = row != nullptr ? row->findChild<QLabel*>(QStringLiteral("SettingsRowValue")) : nullptr;
        return value != nullptr ? value->text() : QString();
    }
    // A null widget fails the test, but the assertion returns from this helper alone and the
    // calling test runs on.
    void click(QWidget* widget) {
        ASSERT_NE(widget, nullptr);
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
        settle();
    }

    // Saves the window's picture under `name` and gives it back, to assert what it shows.
    QImage shoot(const QString& name) {
        // Lets pending layout and painting finish before the picture is taken.
        settle();
        return QImage(saveScreenshot(root.get(), name));
    }
    // QApplication::focusWidget() is null while no window of the application has the focus, so
    // tests that send keys to it activate the window first.
    void activate() {
        root->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(root.get()));
    }
    static QLabel* dialogTitleOf(QWidget* dialog) {
        return dialog->findChild<QLabel*>(QStringLiteral("DialogTitle"));
    }

    // When empty, the forms get the fixture's own services.
    std::optional<SettingsServices> nextServices;
};

TEST_F(SettingsScreenTest, EachFormShowsItsPartsForTheSessionAndTheDeveloperFlag) {
    struct Case {
        bool pageForm;
        bool signedIn;
        bool developer;
        bool profileAndAccount;
        bool developerRow;
    };
    // The last two columns follow from the first three: profile and account parts need a session,
    // and the developer row needs the page form or the developer flag. So compact, signed in and
    // without the flag gives true, false.
    const Case cases[] = {
        {true, true, false, true, true},     {true, true, true, true, true},
        {true, false, false, false, true},   {true, false, true, false, true},
        {false, true, false, true, false},   {false, true, true, true, true},
        {false, false, false, false, false}, {false, false, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << (c.pageForm ? "page" : "compact") << " signed in " << c.signedIn
                                          << " developer " << c.developer);
        if (c.signedIn) {
            signInAs("Ann", c.developer);
        } else {
            // The session of the case before is still there, so a signed-out case has to sign out
            // itself. The state is copied after that, so publishing it does not bring the old
            // session back.
            run(cubit->logout(false));
            accounts::AuthState next = cubit->state();
            next.isDeveloper = c.developer;  // sign-out keeps the flag of an earlier session
            cubit->publish(std::move(next));
        }
        showSettings(c.pageForm ? QStringLiteral("/settings") : QStringLiteral("/chats"));
        if (!c.pageForm) {
            openCompact();
        }
        SettingsScreen* screen = c.pageForm ? page() : compact();
        ASSERT_NE(screen, nullptr);
        EXPECT_EQ(part(screen, "SettingsProfileCard") != nullptr, c.profileAndAccount);
        EXPECT_EQ(part(screen, "SettingsLogoutRow") != nullptr, c.profileAndAccount);
        EXPECT_EQ(part(screen, "SettingsDeleteRow") != nullptr, c.profileAndAccount);
        EXPECT_EQ(part(screen, "SettingsDeveloperRow") != nullptr, c.developerRow);
        EXPECT_NE(part(screen, "SettingsDarkModeRow"), nullptr);
        EXPECT_NE(part(screen, "SettingsLanguageRow"), nullptr);
        EXPECT_EQ(part(screen, "SettingsHeading") != nullptr, c.pageForm);
        if (c.pageForm) {
            EXPECT_LE(part(screen, "SettingsHeading")->parentWidget()->width(),
                      SettingsScreen::kPageMaxWidth);
        }
    }
}

TEST_F(SettingsScreenTest, TheLocaleIsNamedMarkedInThePickerAndSelectedInTheDropDown) {
    struct Case {
        std::optional<AppLocale> locale;
        QString shown;
        std::optional<QString> marked;
    };
    // The second locale is not in the list: the row shows its codes, the picker marks nothing, and
    // the drop-down has the index -1.
    const Case cases[] = {
        {AppLocale::of("de", "DE"), QStringLiteral("German"), QStringLiteral("German (Germany)")},
        {AppLocale::of("de", "US"), QStringLiteral("de_US"), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown.toStdString());
        configuration->bootstrapLanguageFromDevice(*c.locale);
        showSettings(QStringLiteral("/settings"));
        EXPECT_EQ(valueOf(page()), c.shown);
        click(part(page(), "SettingsLanguageRow"));
        auto* picker = waitForDialog<LanguagePicker>();
        ASSERT_NE(picker, nullptr);
        EXPECT_EQ(picker->list()->size(), QSize(LanguagePicker::kListWidth, LanguagePicker::kListHeight));
        // Must stop on a mismatch, because the lines below dereference the marked row.
        ASSERT_EQ(picker->markedRow().has_value(), c.marked.has_value());
        if (c.marked) {
            EXPECT_EQ(picker->list()->item(*picker->markedRow())->text(), *c.marked);
            EXPECT_FALSE(picker->list()->item(*picker->markedRow())->icon().isNull());
        }
        // The pixel checks need a marked row, so they run for the listed locale only.
        if (c.locale == AppLocale::of("de", "DE")) {
            const QImage shot = shoot(QStringLiteral("settings_language_picker_light"));
            EXPECT_TRUE(laidOut(picker->list(), root.get()));
            EXPECT_TRUE(startAligned(shot, dialogTitleOf(picker), root.get(), Qt::LeftToRight));
            // The marked entry is in view, with its check mark (18 px, before the name) in the accent colour.
            const QRect marked = picker->list()->visualItemRect(picker->list()->item(*picker->markedRow()));
            // visualItemRect counts from the list's viewport, while the picture covers the whole
            // window, so the corner is mapped to root before pixels are read.
            const QRect onScreen(picker->list()->viewport()->mapTo(root.get(), marked.topLeft()),
                                 marked.size());
            EXPECT_TRUE(picker->list()->viewport()->rect().contains(marked));
            // The strip is 24 px wide, enough for the 18 px mark, and lies on the left because
            // this scene reads left to right.
            const QRect start(onScreen.topLeft(), QSize(24, onScreen.height()));
            EXPECT_TRUE(near(inkColor(shot, start, lightTheme().colors.dialogBackground),
                             lightTheme().colors.accent, 40));
        }
        // Takes the picker off the stack before leaving, so that the settings dialog opens over
        // the plain page.
        router->pop();
        settle();
        router->go(QStringLiteral("/chats"));
        openCompact();
        auto* dropDown = qobject_cast<QComboBox*>(part(compact(), "SettingsLanguageDropDown"));
        ASSERT_NE(dropDown, nullptr);
        EXPECT_EQ(dropDown->currentIndex() >= 0, c.marked.has_value());
        if (c.marked) {
            EXPECT_EQ(dropDown->currentText(), *c.marked);
        }
    }
}

TEST_F(SettingsScreenTest, APickedLanguageIsStoredAndTheRowFollows) {
    configuration->bootstrapLanguageFromDevice(AppLocale::of("en", "US"));
    showSettings(QStringLiteral("/settings"));
    click(part(page(), "SettingsLanguageRow"));
    auto* picker = waitForDialog<LanguagePicker>();
    ASSERT_NE(picker, nullptr);
    // The picker lists names with their country, so the exact text is "French (France)"; the
    // settings row later shows the short "French".
    const QList<QListWidgetItem*> french =
        picker->list()->findItems(QStringLiteral("French (France)"), Qt::MatchExactly);
    ASSERT_EQ(french.size(), 1);
    // An entry outside the viewport cannot be clicked, so it is scrolled into view before its
    // rectangle is asked for.
    picker->list()->scrollToItem(french.front());
    QTest::mouseClick(picker->list()->viewport(), Qt::LeftButton, {},
                      picker->list()->visualItemRect(french.front()).center());
    ASSERT_TRUE(waitUntil([this] { return topDialog() == nullptr; })) << "the picker closes";
    EXPECT_EQ(configuration->state().appLocale(), AppLocale::of("fr", "FR"));
    // The row is looked up at each poll and may change a little after the configuration does.
    ASSERT_TRUE(waitUntil([this] { return valueOf(page()) == QStringLiteral("French"); }));
}

TEST_F(SettingsScreenTest, TheSwitchShowsTheThemeInEffectUntilAChoiceIsStored) {
    // isDarkMode is optional, so this checks that no choice is stored; a stored false would fail
    // here.
    ASSERT_FALSE(configuration->state().isDarkMode);
    Scene dark;
    dark.dark = true;
    showSettings(QStringLiteral("/settings"), dark);
    auto* toggle = qobject_cast<ToggleSwitch*>(part(page(), "SettingsDarkModeSwitch"));
    ASSERT_NE(toggle, nullptr);
    EXPECT_TRUE(toggle->isChecked()) << "no choice yet: the dark theme shown";
    click(toggle);
    // Compared with an optional holding false, so that a missing value does not pass for "light".
    EXPECT_EQ(configuration->state().isDarkMode, std::optional<bool>(false));
    ASSERT_TRUE(waitUntil([&] {
        // The switch is fetched again in each poll, since the earlier pointer may belong to
        // content that has been replaced. The scene stays dark, so an unchecked switch can only
        // come from the stored choice.
        auto* rebuilt = qobject_cast<ToggleSwitch*>(part(page(), "SettingsDarkModeSwitch"));
        return rebuilt != nullptr && !rebuilt->isChecked();
    })) << "the stored choice wins over the theme still shown";
}

TEST_F(SettingsScreenTest, TheAccessCheckOpensTheDeveloperOptionsOnlyWithTheCode) {
    // What the test does once the attempts are used up.
    enum class Then { cancel, none };
    struct Case {
        const char* name;
        bool pageForm;
        std::vector<QString> attempts;
        Then then;
        bool opens;
        bool errorNotice;
    };
    // The error notice is expected only when the dialog is cancelled after a wrong code. A wrong
    // code followed by the right one shows just the field error, and cancelling at once gives no
    // notice.
    const Case cases[] = {
        {"page: the code with spaces around it",
         true,
         {QStringLiteral("  246810 ")},
         Then::none,
         true,
         false},
        {"compact: a wrong code, then the right one", false, {"111111", "246810"}, Then::none, true, false},
        {"page: a wrong code, then cancel", true, {"111111"}, Then::cancel, false, true},
        {"compact: cancel at once", false, {}, Then::cancel, false, false},
    };
    signInAs("Ann", true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The record runs on across the cases, and an error notice from one would count for the
        // next.
        shown.clear();
        showSettings(c.pageForm ? QStringLiteral("/settings") : QStringLiteral("/chats"));
        if (!c.pageForm) {
            openCompact();
        }
        SettingsScreen* screen = c.pageForm ? page() : compact();
        click(part(screen, "SettingsDeveloperRow"));
        auto* access = waitForDialog<DeveloperAccessDialog>();
        ASSERT_NE(access, nullptr);
        EXPECT_EQ(access->field()->echoMode(), QLineEdit::Password);
        for (std::size_t i = 0; i < c.attempts.size(); ++i) {
            access->field()->setText(c.attempts[i]);
            // Alternates the two ways to submit: in the second case 111111 goes in with Return and
            // 246810 with the button.
            if (i % 2 == 0) {
                QTest::keyClick(access->field(), Qt::Key_Return);
            } else {
                click(access->unlockButton());
            }
            settle();
            // After the right code the dialog may be gone, so the pointer is only compared until
            // it proves to be on top. For the same reason the right code must be the last attempt
            // of a case.
            if (topDialog() == access) {
                EXPECT_TRUE(access->errorLabel()->isVisible()) << "the field error after a wrong code";
                // True for the case with a wrong code and a cancel, so the picture is taken once.
                if (c.pageForm && !c.opens) {
                    // The dialog grows for the error: the field keeps its height, the error stands between it
                    // and the buttons, all inside the card.
                    const QImage shot = shoot(QStringLiteral("settings_access_error_light"));
                    EXPECT_TRUE(fullHeight(access->field(), root.get()));
                    EXPECT_TRUE(laidOut(access->errorLabel(), root.get()));
                    EXPECT_TRUE(apart(access->field(), access->errorLabel(), root.get()));
                    EXPECT_TRUE(apart(access->errorLabel(), access->unlockButton(), root.get()));
                    EXPECT_TRUE(laidOut(access->unlockButton(), root.get()));
                    EXPECT_TRUE(near(inkColor(shot, placeIn(access->errorLabel(), root.get()),
                                              lightTheme().colors.dialogBackground),
                                     lightTheme().colorScheme.error, 60));
                }
            }
        }
        if (c.then == Then::cancel) {
            click(access->cancelButton());
        }
        if (c.opens) {
            EXPECT_TRUE(
                waitUntil([this] { return router->currentPath() == QStringLiteral("/developer-options"); }));
            EXPECT_EQ(router->stack().back().kind, platform::ui::EntryKind::page)
                << "the settings dialog closed";
        } else {
            // A page case ends with no dialog at all; in a compact case the settings dialog may be
            // standing, which counts as closed too.
            EXPECT_TRUE(waitUntil([this] { return topDialog() == nullptr || compact() != nullptr; }));
            settle();
            EXPECT_NE(router->currentPath(), QStringLiteral("/developer-options"));
        }
        EXPECT_EQ(noticeShown(QStringLiteral("error"), QStringLiteral("Invalid developer access code")),
                  c.errorNotice);
    }
}

TEST_F(SettingsScreenTest, EveryDialogReadsInBothThemesAndEscapeDoesWhatCancelDoes) {
    signInAs("Ann", true);
    struct Opened {
        const char* row;
        const char* name;
    };
    const Opened dialogs[] = {{"SettingsLogoutRow", "logout"},
                              {"SettingsDeleteRow", "delete_account"},
                              {"SettingsDeveloperRow", "access"}};
    // Light, dark, and light read from right to left.
    for (Scene scene : {Scene{false, false}, Scene{true, false}, Scene{false, true}}) {
        showSettings(QStringLiteral("/settings"), scene);
        activate();
        const Qt::LayoutDirection direction = scene.rightToLeft ? Qt::RightToLeft : Qt::LeftToRight;
        for (const Opened& opened : dialogs) {
            SCOPED_TRACE(std::string(opened.name) + " " + scene.suffix().toStdString());
            shown.clear();
            click(part(page(), opened.row));
            ASSERT_TRUE(waitUntil([this] { return topDialog() != nullptr; }));
            QWidget* dialog = topDialog();
            QPushButton* cancel = nullptr;
            QPushButton* action = nullptr;
            // Sign-out and deletion share one dialog class and the access check has another, so
            // the two buttons are fetched according to the type found.
            if (auto* confirmation = qobject_cast<ConfirmationDialog*>(dialog)) {
                cancel = confirmation->cancelButton();
                action = confirmation->confirmButton();
            } else {
                auto* access = qobject_cast<DeveloperAccessDialog*>(dialog);
                ASSERT_NE(access, nullptr);
                cancel = access->cancelButton();
                action = access->unlockButton();
            }
            const QImage shot = shoot(
                QStringLiteral("settings_dialog_%1_%2").arg(QLatin1String(opened.name), scene.suffix()));
            // The point lies in the middle, 4 px below the top edge, where the dialog's own
            // background shows above its content.
            EXPECT_TRUE(near(colorAt(shot, dialog, QPoint(dialog->width() / 2, 4), root.get()),
                             scene.theme().colors.dialogBackground));
            EXPECT_TRUE(readable(shot, cancel, root.get()));
            EXPECT_TRUE(readable(shot, action, root.get()));
            // Cancel comes first in reading order, which puts it on the right in the right-to-left
            // scene.
            EXPECT_TRUE(readsBefore(cancel, action, root.get(), direction));
            EXPECT_TRUE(startAligned(shot, dialogTitleOf(dialog), root.get(), direction));
            ASSERT_NE(QApplication::focusWidget(), nullptr);
            // The key goes to the focused widget, so the focus has to be inside the dialog for
            // Escape to reach it.
            EXPECT_TRUE(dialog->isAncestorOf(QApplication::focusWidget()));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            ASSERT_TRUE(waitUntil([this] { return topDialog() == nullptr; })) << "Escape closes it";
            settle();
            // For the sign-out and deletion dialogs this shows that Escape did not confirm.
            EXPECT_TRUE(cubit->state().isLoggedIn);
            EXPECT_TRUE(shown.empty()) << "closed as cancel closes it, without a notice";
            EXPECT_EQ(router->currentPath(), QStringLiteral("/settings"));
        }
    }
}

TEST_F(SettingsScreenTest, ABuildWithoutACodeHasNoWayIn) {
    signInAs("Ann", true);
    SettingsServices services = settingsServices();
    services.developerAccessCode = std::nullopt;
    // Set before showSettings, because the page takes its services when it is built.
    nextServices = services;
    showSettings(QStringLiteral("/settings"));
    click(part(page(), "SettingsDeveloperRow"));
    auto* access = waitForDialog<DeveloperAccessDialog>();
    ASSERT_NE(access, nullptr);
    // An empty entry is the one that a careless comparison would match with an absent code.
    access->field()->setText(QString());
    click(access->unlockButton());
    EXPECT_EQ(topDialog(), access);
    EXPECT_TRUE(access->errorLabel()->isVisible());
}

TEST_F(SettingsScreenTest, SignOutFromTheCompactFormClosesItFirstThenLeadsToLogin) {
    signInAs("Ann");
    showSettings(QStringLiteral("/chats"));
    openCompact();
    {
        const QImage shot = shoot(QStringLiteral("settings_compact_signed_in_light"));
        // The form scrolls past the window's height: its last row may stand below the fold.
        for (const char* name : {"SettingsProfileCard", "SettingsPhotoCircle", "SettingsProfileName",
                                 "SettingsDarkModeRow", "SettingsLanguageRow", "SettingsLogoutRow"}) {
            EXPECT_TRUE(laidOut(part(compact(), name), root.get())) << name;
        }
        EXPECT_LT(placeIn(part(compact(), "SettingsPhotoCircle"), root.get()).bottom(),
                  placeIn(part(compact(), "SettingsProfileName"), root.get()).top())
            << "the name under the photo";
        // The dialog's own background around the form.
        EXPECT_TRUE(near(colorAt(shot, compact(), QPoint(compact()->width() / 2, 4), root.get()),
                         lightTheme().colors.dialogBackground));
    }
    click(part(compact(), "SettingsLogoutRow"));
    auto* confirmation = waitForDialog<ConfirmationDialog>();
    ASSERT_NE(confirmation, nullptr);
    // The two checks together fix the order: the compact form is gone, and the stack holds just
    // the page and the confirmation.
    EXPECT_EQ(compact(), nullptr) << "the settings dialog closed before the confirmation came";
    EXPECT_EQ(router->stack().size(), 2U) << "the confirmation stands alone over the page";
    tapOutside();
    EXPECT_EQ(topDialog(), confirmation) << "a tap outside does not close it";

    // The server keeps this request open until releaseHeld, which freezes the sign-out midway and
    // gives the test time to look at the busy dialog.
    tandrell::testkit::ScriptedFailure held;
    held.hold = true;
    server.script(QStringLiteral("/setPushMessageTokens"), held);
    // Gives the sign-out a push token to deal with, since the wait below counts on a request to
    // "/setPushMessageTokens".
    accounts::AuthState withToken = cubit->state();
    withToken.localPushMessageTokens = {
        core::models::PushMessageToken{{}, "desktop-reachability:x", "windows", false, "x"}};
    cubit->publish(std::move(withToken));
    settle();
    click(confirmation->confirmButton());
    // Waits until the request has reached the server, so the checks of the busy state do not run
    // too early.
    ASSERT_TRUE(waitUntil([this] { return server.heldCount(QStringLiteral("/setPushMessageTokens")) > 0; }));
    EXPECT_TRUE(confirmation->busy());
    EXPECT_FALSE(confirmation->confirmButton()->isEnabled());
    EXPECT_FALSE(confirmation->cancelButton()->isEnabled());
    {
        const QImage shot = shoot(QStringLiteral("settings_busy_confirmation_light"));
        auto* spinner = confirmation->confirmButton()->findChild<platform::ui::CircularSpinner*>();
        ASSERT_NE(spinner, nullptr);
        EXPECT_TRUE(laidOut(spinner, root.get())) << "the spinner in the red button";
        // While busy, the button shows the spinner in place of its label.
        EXPECT_TRUE(confirmation->confirmButton()->text().isEmpty());
        EXPECT_FALSE(inkOf(shot, spinner, root.get(), 30).isEmpty());
    }
    // Escape does what the disabled cancel does: nothing.
    activate();
    // Disabling the buttons can leave no widget with the focus; the key then goes to the dialog
    // itself.
    QTest::keyClick(QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : confirmation,
                    Qt::Key_Escape);
    settle();
    EXPECT_EQ(topDialog(), confirmation);
    server.releaseHeld(QStringLiteral("/setPushMessageTokens"));

    ASSERT_TRUE(waitUntil([this] { return router->currentPath() == QStringLiteral("/login"); }));
    // Both the page and the confirmation have left the stack, so there is no way back from the
    // login page.
    EXPECT_EQ(router->stack().size(), 1U);
    EXPECT_FALSE(cubit->state().isLoggedIn);
    EXPECT_TRUE(waitUntil([this] { return noticeShown("success", "Logged out successfully"); }));
}

TEST_F(SettingsScreenTest, DeletionKeepsItsConfirmationBusyThenClosesIt) {
    signInAs("Ann");
    showSettings(QStringLiteral("/settings"));
    // Scripted before the dialog is confirmed, so that the request is caught when it arrives.
    tandrell::testkit::ScriptedFailure held;
    held.hold = true;
    server.script(QStringLiteral("/deleteAccount"), held);
    click(part(page(), "SettingsDeleteRow"));
    auto* confirmation = waitForDialog<ConfirmationDialog>();
    ASSERT_NE(confirmation, nullptr);
    click(confirmation->confirmButton());
    ASSERT_TRUE(waitUntil([this] { return server.heldCount(QStringLiteral("/deleteAccount")) > 0; }));
    EXPECT_TRUE(confirmation->busy());
    server.releaseHeld(QStringLiteral("/deleteAccount"));
    // Both conditions stand in one poll, so the test does not depend on whether the dialog closes
    // before or after the change of route.
    ASSERT_TRUE(waitUntil(
        [this] { return topDialog() == nullptr && router->currentPath() == QStringLiteral("/login"); }));
    EXPECT_FALSE(cubit->state().isLoggedIn);
}

TEST_F(SettingsScreenTest, ASecondCameraTapWhileAChangeRunsDoesNothing) {
    // An empty name, not a missing one: the photo falls back to "?" and the name label to "-".
    signInAs(std::string());
    // The task below counts into this local by reference, so the test must not return while a
    // change is running; the wait for photoBusy to end sees to that.
    int started = 0;
    // Shared with the task: it holds the photo change open until the test completes it.
    auto gate = std::make_shared<platform::async::Completion<void>>();
    SettingsServices services = settingsServices();
    services.changeProfilePhoto = [&started, gate](QPointer<QWidget>) -> QCoro::Task<void> {
        ++started;
        QCoro::Task<void> waiting = gate->wait();
        co_await waiting;
        // Thrown after the gate opens, so the test also covers a failing change: the screen has to
        // leave its busy state and log the error.
        throw std::runtime_error("the cropper failed");
    };
    nextServices = services;
    showSettings(QStringLiteral("/settings"));
    auto* circle = qobject_cast<AvatarCircle*>(part(page(), "SettingsPhotoFallback"));
    ASSERT_NE(circle, nullptr);
    EXPECT_EQ(circle->fallbackText(), QStringLiteral("?")) << "no name: the question mark";
    EXPECT_EQ(qobject_cast<QLabel*>(part(page(), "SettingsProfileName"))->text(), QStringLiteral("-"));
    click(part(page(), "SettingsCameraButton"));
    // The first tap must have taken effect before the next ones, or they would not meet a running
    // change.
    ASSERT_TRUE(waitUntil([this] { return page()->photoBusy(); }));
    click(part(page(), "SettingsCameraButton"));
    // The text button starts the same change as the camera button, so it is held off as well.
    click(part(page(), "SettingsChangePhoto"));
    EXPECT_EQ(started, 1);
    EXPECT_FALSE(qobject_cast<QPushButton*>(part(page(), "SettingsChangePhoto"))->isEnabled());
    gate->succeed();
    ASSERT_TRUE(waitUntil([this] { return !page()->photoBusy(); }));
    EXPECT_TRUE(logged("Failed to update profile picture from settings"));
    EXPECT_TRUE(shown.empty()) << "no notice of its own";
}

TEST_F(SettingsScreenTest, ScreenshotsOfThePageAndTheCompactForm) {
    signInAs("Ann Example");
    configuration->bootstrapLanguageFromDevice(AppLocale::of("de", "DE"));
    // One picture for each reading direction, keyed by rightToLeft.
    std::map<bool, QImage> chevrons;
    for (Scene scene : {Scene{false, false}, Scene{true, false}, Scene{false, true}}) {
        SCOPED_TRACE(scene.suffix().toStdString());
        showSettings(QStringLiteral("/settings"), scene);
        const Qt::LayoutDirection direction = scene.rightToLeft ? Qt::RightToLeft : Qt::LeftToRight;
        EXPECT_EQ(page()->layoutDirection(), direction);
        const QImage shot = shoot(QStringLiteral("settings_page_") + scene.suffix());
        const AppTheme& theme = scene.theme();
        // The page and its cards in the theme's colours.
        EXPECT_TRUE(near(colorAt(shot, page(), QPoint(4, page()->height() - 4), root.get()),
                         theme.colors.background));
        QWidget* card = part(page(), "SettingsProfileCard");
        ASSERT_TRUE(laidOut(card, root.get()));
        // 6 px below the card's top edge, above its content.
        EXPECT_TRUE(near(colorAt(shot, card, QPoint(card->width() / 2, 6), root.get()), theme.colors.panel));
        // The heading, the section labels and the row titles start at the start edge.
        EXPECT_TRUE(startAligned(shot, part(page(), "SettingsHeading"), root.get(), direction));
        for (QLabel* section :
             page()->content()->findChildren<QLabel*>(QStringLiteral("SettingsSectionLabel"))) {
            EXPECT_TRUE(startAligned(shot, section, root.get(), direction)) << section->text().toStdString();
        }
        QWidget* language = part(page(), "SettingsLanguageRow");
        auto* title = language->findChild<QLabel*>(QStringLiteral("SettingsRowTitle"));
        auto* chip = language->findChild<QLabel*>(QStringLiteral("SettingsIconChip"));
        auto* value = language->findChild<QLabel*>(QStringLiteral("SettingsRowValue"));
        auto* chevron = language->findChild<QLabel*>(QStringLiteral("SettingsRowChevron"));
        EXPECT_TRUE(startAligned(shot, title, root.get(), direction));
        // Chip, title, value, chevron, in reading order.
        EXPECT_TRUE(readsBefore(chip, title, root.get(), direction));
        EXPECT_TRUE(readsBefore(title, value, root.get(), direction));
        EXPECT_TRUE(readsBefore(value, chevron, root.get(), direction));
        EXPECT_TRUE(readable(shot, part(page(), "SettingsChangePhoto"), root.get()));
        // The dividers between rows leave the chips' side free.
        QWidget* divider = page()->content()->findChild<QWidget*>(QStringLiteral("SettingsRowDivider"));
        ASSERT_NE(divider, nullptr);
        const QRect line = placeIn(divider, root.get());
        const QRect under = placeIn(chip, root.get());
        // Two spans overlap when each starts before the other ends. With a chip at 100 to 140 and
        // a divider at 156 to 600, 156 < 140 is false, so there is no overlap. The test needs no
        // direction, so it holds for the mirrored page too.
        EXPECT_FALSE(line.left() < under.right() && line.right() > under.left())
            << "a divider under the chip at " << line.left() << ".." << line.right();
        // The dark scene has the same key as the light one read from left to right and would
        // overwrite its picture; the mirror comparison needs two pictures in the same colours.
        if (!scene.dark) {
            chevrons[scene.rightToLeft] = shot.copy(placeIn(chevron, root.get()));
        }
    }
    EXPECT_TRUE(mirrored(chevrons[false], chevrons[true])) << "the chevron points the way the page reads";
    // Signed out, the compact form has no profile card, so its first rows are the appearance and
    // language settings checked below.
    run(cubit->logout(false));
    showSettings(QStringLiteral("/chats"));
    openCompact();
    const QImage shot = shoot(QStringLiteral("settings_compact_signed_out_light"));
    EXPECT_EQ(part(compact(), "SettingsProfileCard"), nullptr);
    EXPECT_TRUE(laidOut(part(compact(), "SettingsDarkModeRow"), root.get()));
    EXPECT_TRUE(laidOut(part(compact(), "SettingsLanguageDropDown"), root.get()));
    EXPECT_TRUE(near(colorAt(shot, compact(), QPoint(compact()->width() / 2, 4), root.get()),
                     lightTheme().colors.dialogBackground));
}

}  // namespace
}  // namespace tandrell::shell::testkit
