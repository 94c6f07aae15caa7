/*
 * Drives the developer options through their real widgets and checks what follows in the
 * configuration, the session, the secure store, the notices and the requests that test servers
 * record. A test opens the screen, presses an action by its name, answers the dialog if one comes
 * up, and then waits for the outcome, since most effects arrive later through the event loop.
 * Layout and colours are judged on screenshots, in light, dark and right-to-left scenes.
 */
#include "developer_options_support.h"

#include "screen_checks.h"

#include "root/settings/developer_endpoints.h"
#include "root/settings/endpoint_dialog.h"

#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QToolButton>

namespace tandrell::shell::testkit {
namespace {

// The memory store whose removal of one key fails.
class FailingStore : public platform::system::MemorySecureStore {
public:
    QString failingKey;
    std::vector<QString> removed;
    QCoro::Task<void> remove(QString key) override {
        // Throws before the key is recorded, so `removed` lists only the keys that were passed on
        // to the memory store. As this is a coroutine, the caller meets the exception where it
        // awaits the task.
        if (key == failingKey) {
            throw platform::system::SecureStoreError("the keyring is locked");
        }
        removed.push_back(key);
        QCoro::Task<void> removing = MemorySecureStore::remove(key);
        co_await removing;
    }
};

// Adds the steps of the endpoint dialog and the title bar checks that several tests share.
class DeveloperOptionsTest : public DeveloperOptionsFixture {
protected:
    // Callers check the result for null before they use the dialog.
    EndpointDialog* openEndpointDialog() {
        press("http");
        return waitForDialog<EndpointDialog>();
    }
    // Relies on the custom entry being the last one in the list. The text goes in last, once the
    // dialog has switched to its custom field.
    void chooseCustom(EndpointDialog* dialog, const QString& text) {
        dialog->dropDown()->setCurrentIndex(dialog->dropDown()->count() - 1);
        // QComboBox emits activated only when a user picks an entry, not on setCurrentIndex, so
        // the pick has to be completed by hand.
        Q_EMIT dialog->dropDown()->activated(dialog->dropDown()->count() - 1);
        dialog->customField()->setText(text);
    }
    QImage shoot(const QString& name) {
        settle();
        return QImage(saveScreenshot(root.get(), name));
    }
    // The title bar on the shot: the app bar colour, the back arrow pointing back (to the reading start) at
    // the start, the title readable on the bar, next to the arrow.
    void expectTitleBar(const QImage& shot, const Scene& scene) {
        const AppTheme& theme = scene.theme();
        const Qt::LayoutDirection direction = scene.rightToLeft ? Qt::RightToLeft : Qt::LeftToRight;
        auto* bar = screen()->findChild<QWidget*>(QStringLiteral("DeveloperOptionsTitleBar"));
        auto* title = screen()->findChild<QLabel*>(QStringLiteral("DeveloperOptionsTitle"));
        auto* back = screen()->findChild<QToolButton*>(QStringLiteral("DeveloperOptionsBack"));
        ASSERT_NE(bar, nullptr);
        ASSERT_NE(title, nullptr);
        ASSERT_NE(back, nullptr);
        EXPECT_TRUE(laidOut(bar, root.get()));
        // Sampled 3 pixels below the top edge, above the letters of the title, so that the pixel
        // shows the bar itself.
        EXPECT_TRUE(
            near(colorAt(shot, bar, QPoint(bar->width() / 2, 3), root.get()), theme.appBar.background));
        EXPECT_TRUE(laidOut(title, root.get()));
        // The ink is measured from the painted pixels, not read from the palette, so a style that
        // overrides the title's colour is noticed as well.
        const QColor ink = inkColor(shot, placeIn(title, root.get()), theme.appBar.background);
        EXPECT_GE(contrast(ink, theme.appBar.background), 3.0);
        // Dark text on the light theme's bar, light text on the dark theme's.
        EXPECT_EQ(ink.lightness() > theme.appBar.background.lightness(), scene.dark)
            << ink.name().toStdString();
        EXPECT_TRUE(readsBefore(back, title, root.get(), direction));
        EXPECT_TRUE(startAligned(shot, title, root.get(), direction));
        EXPECT_TRUE(arrowPointsTo(shot, placeIn(back, root.get()), theme.appBar.background,
                                  scene.rightToLeft ? Qt::RightEdge : Qt::LeftEdge));
        const QRect barPlace = placeIn(bar, root.get());
        const QRect backPlace = placeIn(back, root.get());
        // The gap is measured from the edge where reading starts. For example, in a right-to-left
        // scene a bar ending at x = 799 and an arrow ending at x = 791 give 8, which is within the
        // limit of 16.
        const int fromStart =
            scene.rightToLeft ? barPlace.right() - backPlace.right() : backPlace.left() - barPlace.left();
        EXPECT_LE(fromStart, 16) << "the arrow at the bar's start";
    }
};

TEST_F(DeveloperOptionsTest, TheEndpointRowNamesTheEffectiveServer) {
    // With the first predefined endpoint as the configured default, the row can name its
    // environment and still say that the configured endpoint is in use.
    configuredDefault = predefinedEndpoints()[0].url;
    showOptions();
    EXPECT_EQ(
        screen()->endpointSubtitle()->text(),
        QStringLiteral("Environment: Production\nUsing the configured endpoint\nURL: ") + configuredDefault);
    expectTitleBar(shoot(QStringLiteral("developer_options_light")), Scene{});
    // The screen is already open, so the row has to follow the configuration by itself. A
    // predefined address counts as a custom endpoint here, because it is now set as an override.
    configuration->updateApiUrl(predefinedEndpoints()[1].url.toStdString());
    ASSERT_TRUE(waitUntil([this] {
        return screen()->endpointSubtitle()->text() ==
               QStringLiteral("Environment: Testing\nUsing a custom endpoint\nURL: ") +
                   predefinedEndpoints()[1].url;
    })) << screen()->endpointSubtitle()->text().toStdString();
    Scene dark;
    dark.dark = true;
    showOptions(dark);
    expectTitleBar(shoot(QStringLiteral("developer_options_dark")), dark);
    Scene rightToLeft;
    rightToLeft.rightToLeft = true;
    showOptions(rightToLeft);
    const QImage shot = shoot(QStringLiteral("developer_options_light_rtl"));
    expectTitleBar(shot, rightToLeft);
    EXPECT_TRUE(startAligned(shot, screen()->endpointSubtitle(), root.get(), Qt::RightToLeft));
    // The actions' texts are English in every language; they read from the right all the same.
    int english = 0;
    for (const QLabel* label : screen()->findChildren<QLabel*>()) {
        if (label->isVisible() && label->text().startsWith(QStringLiteral("Corrupt auth tokens"))) {
            ++english;
            EXPECT_TRUE(startAligned(shot, label, root.get(), Qt::RightToLeft));
        }
    }
    // Without this the loop would also pass if no label matched and nothing had been checked.
    EXPECT_GE(english, 1);
}

// A confirmation whose texts no table translates reads right to left in a right-to-left window all the same.
TEST_F(DeveloperOptionsTest, AnUntranslatedConfirmationReadsFromTheRightInARightToLeftWindow) {
    // The confirmation comes up only for a signed-in user; otherwise the action ends with a
    // notice.
    signInAs("Ann");
    Scene rightToLeft;
    rightToLeft.rightToLeft = true;
    showOptions(rightToLeft);
    press("key_off");
    auto* confirmation = waitForDialog<ConfirmationDialog>();
    ASSERT_NE(confirmation, nullptr);
    const QImage shot = shoot(QStringLiteral("developer_options_corrupt_tokens_light_rtl"));
    auto* title = confirmation->findChild<QLabel*>(QStringLiteral("DialogTitle"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), QStringLiteral("Corrupt auth tokens?"));
    EXPECT_TRUE(startAligned(shot, title, root.get(), Qt::RightToLeft));
    EXPECT_TRUE(readable(shot, confirmation->confirmButton(), root.get()));
    // Closes the confirmation without accepting it, so the tokens stay as they are.
    tapOutside();
    ASSERT_TRUE(waitUntil([this] { return topDialog() == nullptr; }));
}

TEST_F(DeveloperOptionsTest, TheDialogGrowsWithTheCustomFieldAndItsMessageAndListsEachOptionOnce) {
    showOptions();
    EndpointDialog* dialog = openEndpointDialog();
    ASSERT_NE(dialog, nullptr);
    // The height taken below is only a fair starting point while the custom field is not in use.
    ASSERT_FALSE(dialog->customMode());
    settle();
    const int before = dialog->height();
    chooseCustom(dialog, QStringLiteral("localhost:8080"));
    settle();
    EXPECT_TRUE(fullHeight(dialog, root.get()));
    EXPECT_TRUE(fullHeight(dialog->customField(), root.get()));
    EXPECT_TRUE(apart(dialog->customField(), dialog->saveButton(), root.get()));
    EXPECT_TRUE(apart(dialog->dropDown(), dialog->customField(), root.get()));
    EXPECT_GT(dialog->height(), before);
    // The address has no http or https in front, so the save is refused: the dialog stays open and
    // shows its message, which the checks below need.
    dialog->save();
    settle();
    const QImage shot = shoot(QStringLiteral("developer_options_custom_error_light"));
    EXPECT_TRUE(fullHeight(dialog, root.get()));
    EXPECT_TRUE(fullHeight(dialog->errorLabel(), root.get()));
    EXPECT_TRUE(apart(dialog->customField(), dialog->errorLabel(), root.get()));
    EXPECT_TRUE(apart(dialog->errorLabel(), dialog->saveButton(), root.get()));
    EXPECT_TRUE(readable(shot, dialog->saveButton(), root.get()));

    // The open list draws each label once: its ink is as wide as the label's text.
    dialog->dropDown()->showPopup();
    QAbstractItemView* list = dialog->dropDown()->view();
    ASSERT_TRUE(waitUntil([list] { return list->isVisible(); }));
    settle();
    // The popup of a combo box is a window of its own, so it is grabbed directly instead of
    // through the root's screenshot.
    const QImage open = list->viewport()->grab().toImage();
    open.save(QStringLiteral(TANDRELL_SCREENSHOT_DIR "/developer_options_endpoint_list_light.png"));
    const QModelIndex custom = list->model()->index(dialog->dropDown()->count() - 1, 0);
    const QRect row = list->visualRect(custom);
    // The row is shrunk by 2 pixels on each side to keep its border out of the ink, and the
    // background colour is taken from just inside its top left corner.
    const QRect ink = inkBox(open, row.adjusted(2, 2, -2, -2), open.pixelColor(row.topLeft() + QPoint(2, 2)));
    // The label is read from the item's own data role and measured in the list's font. If it is
    // 180 pixels wide, ink from 177 to 183 passes; a second copy drawn at an offset would make the
    // ink wider.
    const int wanted = list->fontMetrics().horizontalAdvance(custom.data(Qt::UserRole + 1).toString());
    EXPECT_NEAR(ink.width(), wanted, 3) << custom.data(Qt::UserRole + 1).toString().toStdString();
    dialog->dropDown()->hidePopup();
}

TEST_F(DeveloperOptionsTest, TheDialogOpensOnTheOverrideAndRefusesBadAddresses) {
    // This address is none of the listed options, so the dialog has to open in custom mode with
    // the address filled in.
    configuration->updateApiUrl("https://elsewhere.example.test/api/public");
    showOptions();
    EndpointDialog* dialog = openEndpointDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->customMode());
    EXPECT_EQ(dialog->customField()->text(), QStringLiteral("https://elsewhere.example.test/api/public"));
    EXPECT_EQ(dialog->dropDown()->itemData(dialog->dropDown()->count() - 1).toString(),
              QLatin1String(kCustomEndpointValue));
    EXPECT_EQ(dialog->dropDown()->itemText(0),
              QStringLiteral("Configured default (") + configuredDefault + ")");
    // Among these are an address without http or https, one without a host and one with plain
    // http. Every refusal must leave the same dialog on top, which is why the loop can go on using
    // it.
    for (const char* bad : {"localhost:8080", "https://", "", "http://api.example.test/api/public"}) {
        dialog->customField()->setText(QString::fromLatin1(bad));
        dialog->save();
        settle();
        EXPECT_EQ(topDialog(), dialog) << bad;
        EXPECT_TRUE(dialog->errorLabel()->isVisible()) << bad;
    }
    saveScreenshot(root.get(), QStringLiteral("developer_options_endpoint_error_light"));
    dialog->dropDown()->setCurrentIndex(1);
    Q_EMIT dialog->dropDown()->activated(1);
    EXPECT_FALSE(dialog->customMode());
    EXPECT_FALSE(dialog->errorLabel()->isVisible()) << "choosing an option clears the error";
}

TEST_F(DeveloperOptionsTest, SavingTheCurrentEndpointOnlySaysSo) {
    signInAs("Ann");
    showOptions();
    EndpointDialog* dialog = openEndpointDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->chosenUrl(), configuredDefault);
    // Makes sure that no override is set, so the save below has something to change.
    configuration->updateApiUrl(std::nullopt);
    // The configured default is not the override: choosing it stores it.
    dialog->save();
    ASSERT_TRUE(waitUntil([this] { return configuration->state().apiUrl.has_value(); }));
    EXPECT_EQ(*configuration->state().apiUrl, configuredDefault.toStdString());
    // Storing an override ends the session even if the address is the one already in use, hence
    // the new sign-in below.
    ASSERT_TRUE(waitUntil([this] { return router->currentPath() == QStringLiteral("/login"); }));

    signInAs("Ann");
    showOptions();
    dialog = openEndpointDialog();
    ASSERT_NE(dialog, nullptr);
    // The override now equals the chosen address. The first save compared the default with no
    // override and stored it; this one compares it with itself and leaves configuration and
    // session alone.
    dialog->save();
    ASSERT_TRUE(waitUntil([this] { return noticeShown("info", "The API endpoint is unchanged"); }));
    EXPECT_TRUE(cubit->state().isLoggedIn) << "no sign-out";
    EXPECT_EQ(router->currentPath(), QStringLiteral("/developer-options"));
}

// Two API servers: the sign-out with the old token goes to the old one, which alone ever sees it.
TEST_F(DeveloperOptionsTest, SwitchingServersSignsOutOnTheOldOneFirst) {
    tandrell::testkit::ApiServer next;
    ASSERT_NE(next.start(), 0);
    // The same account exists on the second server, so the login at the end can succeed there.
    next.store().addAccount(QString::fromLatin1(accounts::testkit::kAccountEmail),
                            QString::fromLatin1(accounts::testkit::kAccountPassword), QStringLiteral("Ann"));
    signInAs("Ann");
    accounts::AuthState withToken = cubit->state();
    // Gives the sign-out a push token to remove; the request that does so shows which server was
    // addressed.
    withToken.localPushMessageTokens = {
        core::models::PushMessageToken{{}, "desktop-reachability:x", "windows", false, "x"}};
    cubit->publish(std::move(withToken));
    settle();
    // Taken before the switch, because the sign-out ends the session that this token belongs to.
    const QByteArray bearer = "Bearer " + QByteArray::fromStdString(*cubit->state().accessToken);
    // Drops the requests made while signing in, so that the count of one below covers the switch
    // alone.
    server.clearRequests();

    showOptions();
    EndpointDialog* dialog = openEndpointDialog();
    ASSERT_NE(dialog, nullptr);
    // The spaces around the address are deliberate: the stored override and the client's base
    // address are both expected without them.
    chooseCustom(dialog, QStringLiteral("  ") + next.baseUrl() + QStringLiteral(" "));
    dialog->save();
    ASSERT_TRUE(
        waitUntil([this] { return noticeShown("success", "API endpoint updated. Please sign in again."); }));
    EXPECT_EQ(configuration->state().apiUrl, std::optional<std::string>(next.baseUrl().toStdString()));
    EXPECT_EQ(client.baseUrl(), next.baseUrl());
    EXPECT_TRUE(waitUntil([this] { return router->currentPath() == QStringLiteral("/login"); }));
    EXPECT_FALSE(cubit->state().isLoggedIn);

    const auto removals = server.requestsTo(QStringLiteral("/setPushMessageTokens"));
    ASSERT_EQ(removals.size(), 1U) << "the token removal of the sign-out went to the old server";
    EXPECT_EQ(removals.front().authorization(), std::optional<QByteArray>(bearer));
    // The new server may have been contacted already, but no request there may carry the old
    // token.
    for (const auto& request : next.requests()) {
        EXPECT_NE(request.authorization(), std::optional<QByteArray>(bearer)) << request.path.toStdString();
    }
    // From now on the session's requests go to the new server.
    run(cubit->login(accounts::testkit::kAccountEmail, accounts::testkit::kAccountPassword));
    EXPECT_FALSE(next.requestsTo(QStringLiteral("/login")).empty());
}

TEST_F(DeveloperOptionsTest, TheTokenTestSpoilsTheStoredTokensOfASignedInClientOnly) {
    // Nobody is signed in yet, so the press must give a notice and open no dialog.
    showOptions();
    press("key_off");
    EXPECT_TRUE(noticeShown("info", "Not logged in — nothing to corrupt."));
    EXPECT_EQ(topDialog(), nullptr);

    signInAs("Ann");
    showOptions();
    press("key_off");
    auto* confirmation = waitForDialog<ConfirmationDialog>();
    ASSERT_NE(confirmation, nullptr);
    tapOutside();
    ASSERT_TRUE(waitUntil([this] { return topDialog() == nullptr; })) << "a tap outside closes it";
    EXPECT_NE(cubit->state().accessToken, std::optional<std::string>(kCorruptAccessToken));

    press("key_off");
    confirm();
    ASSERT_TRUE(waitUntil([this] {
        return noticeShown("success", "Tokens corrupted. Fully restart the app to test auto-logout.");
    }));
    EXPECT_TRUE(cubit->state().isLoggedIn) << "still signed in until a request needs the tokens";
    SessionFixture::settle();
    // Both tokens are checked in the secure store, as the spoiled pair has to survive the restart
    // below.
    EXPECT_EQ(secure(accounts::secure_keys::kAccessToken), QString::fromLatin1(kCorruptAccessToken));
    EXPECT_EQ(secure(accounts::secure_keys::kRefreshToken), QString::fromLatin1(kCorruptRefreshToken));

    // A fresh start: the session holder's first profile check with the spoiled pair signs out.
    root.reset();
    routerObject.reset();
    router = nullptr;
    start();
    EXPECT_EQ(cubit->state().accessToken, std::optional<std::string>(kCorruptAccessToken));
    // With the refresh token spoiled as well, the session cannot be renewed, and the check ends in
    // a sign-out.
    run(cubit->getClient(true));
    EXPECT_FALSE(cubit->state().isLoggedIn);
}

TEST_F(DeveloperOptionsTest, ClearingRemovesTheRememberedSignInInOrderAndStopsAtAFailure) {
    struct Case {
        const char* name;
        QString failingKey;
        std::vector<QString> removed;
        QString notice;
    };
    // The keys are removed one after another. When saved_email fails, remember_me is already gone,
    // saved_password is not tried, and the text of the exception ends up in the error notice.
    const Case cases[] = {
        {"all three",
         QString(),
         {"remember_me", "saved_email", "saved_password"},
         "Saved credentials cleared. Silent re-auth is now disabled."},
        {"the second fails",
         "saved_email",
         {"remember_me"},
         "Failed to clear saved credentials: the keyring is locked"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto store = std::make_shared<FailingStore>();
        store->failingKey = c.failingKey;
        DeveloperOptionsServices services = developerServices();
        // The services hold a plain pointer, while the store is owned by this pass of the loop.
        services.secureStore = store.get();
        nextServices = services;
        // Forgets the notices of the previous case, so that the wait below cannot be met by an old
        // one.
        shown.clear();
        showOptions();
        press("no_accounts");
        confirm();
        ASSERT_TRUE(
            waitUntil([&] { return noticeShown(c.failingKey.isEmpty() ? "success" : "error", c.notice); }));
        EXPECT_EQ(store->removed, c.removed);
        // Destroys the screen before the store it points to, which goes at the end of this pass.
        root.reset();
    }
}

}  // namespace
}  // namespace tandrell::shell::testkit
