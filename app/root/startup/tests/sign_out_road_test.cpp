// Every way a session ends, through the product's own wiring (the real bootstrap, router, desktop layout,
// settings and developer options) against the API and real-time doubles: after the sign-out the route stack
// is "/login" alone; then either the next person signs in at once, or the program starts again and its start
// and sign-in form show what the sign-out left. Each next session runs its work once and receives what an
// agent writes. And the modes of everything the program writes under its HOME.
#include "accounts/auth_cubit.h"
#include "accounts/login_screen.h"
#include "api_server.h"
#include "chat/engine/chat_cubit.h"
#include "core/device/device_info_service.h"
#include "core/device/secure_kv_storage.h"
#include "core/storage/isar_hydrated_storage.h"
#include "platform/async/spawn.h"
#include "platform/system/application_support_directory.h"
#include "platform/system/memory_secure_store.h"
#include "platform/ui/router.h"
#include "root/layout/desktop_layout.h"
#include "root/layout/sidebar_item.h"
#include "root/settings/confirmation_dialog.h"
#include "root/settings/endpoint_dialog.h"
#include "root/settings/settings_screen.h"
#include "root/startup/desktop_bootstrap_app.h"
#include "root/window/launch_at_login.h"
#include "shell/config/app_configuration_cubit.h"
#include "shell/i18n/translations_delegate.h"
#include "shell/widgets/app_form_field.h"
#include "shell/widgets/settings_dialog.h"
#include "startup_fixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace tandrell::shell {
namespace {

using platform::ui::EntryKind;

constexpr int kAgent = 900;
const QString kAnn = QStringLiteral("ann@example.test");
const QString kAnnPassword = QStringLiteral("ann-password");
const QString kBob = QStringLiteral("bob@example.test");
const QString kBobPassword = QStringLiteral("bob-password");

enum class Exit { plain, deletion, serverSwitch, expiryUnderPage, expiryUnderDialog };

struct Row {
    const char* name;
    Exit exit;
    bool silentAtNextStart;  // the next start signs Ann in by itself
    QString formEmail;       // what the sign-in form offers after the sign-out
    bool formHasPassword;
};

class SignOutRoadTest : public testkit::StartupFixture {
protected:
    void TearDown() override { endProgram(); }

    // A new server with Ann and Bob, each with a conversation of their own, and a machine on which nothing
    // has run yet.
    void freshWorld(bool underHome = false) {
        endProgram();
        // The server and the one a developer may switch to, holding the same accounts.
        for (auto& each : servers) {
            each = std::make_unique<tandrell::testkit::ApiServer>();
            ASSERT_NE(each->start(), 0);
            ann = each->store().addAccount(kAnn, kAnnPassword, QStringLiteral("Ann"));
            bob = each->store().addAccount(kBob, kBobPassword, QStringLiteral("Bob"));
            annChat = each->store().addConversation(QStringLiteral("Ann's support"), {ann}, {kAgent});
            bobChat = each->store().addConversation(QStringLiteral("Bob's support"), {bob}, {kAgent});
            each->store().localeTables = {{"en", {{"welcomeBackTitle", "Welcome back"}}}};
        }
        server = servers[0].get();
        QFile env(folder.filePath(QStringLiteral(".env")));
        ASSERT_TRUE(env.open(QIODevice::WriteOnly));
        env.write(QStringLiteral("API_URL=%1\n").arg(server->baseUrl()).toUtf8());
        env.close();
        Vars::setEnvAssetPath(env.fileName());
        keyring = std::make_shared<platform::system::MemorySecureStore>();
        core::SecureKvStorage::install(keyring);
        core::DeviceInfoService::useStorage(keyring);
        // The application's folder of this machine: under HOME for the last one, a new one for each before.
        // The state store stays open for the whole process, as in the program: a new machine needs a new one.
        core::IsarHydratedStorage::forgetBuiltStoreForTesting();
        if (!underHome) {
            machines.push_back(std::make_unique<QTemporaryDir>());
            qputenv("XDG_DATA_HOME", machines.back()->path().toUtf8());
        } else {
            qunsetenv("XDG_DATA_HOME");
            QDir(platform::system::ApplicationSupportDirectory::path()).removeRecursively();
        }
    }

    void endProgram() {
        frame.reset();
        Vars::resetForTesting();
        platform::state::HydratedStorageRegistry::install(nullptr);
        TranslationsDelegate::resetMemoryCache();
    }

    // A start of the program over what the last run left: the state store, the preference file, the keyring.
    void startProgram() {
        endProgram();
        frame = std::make_unique<DesktopBootstrapApp>();
        frame->resize(1280, 800);
        frame->show();
        ASSERT_TRUE(waitUntil([&] {
            return frame->root() != nullptr && !stack().isEmpty() &&
                   stack() != QStringList{QStringLiteral("/")};
        }));
    }

    // The root router's stack, a dialog written as "dialog".
    QStringList stack() const {
        QStringList paths;
        for (const auto& entry : Vars::router().stack()) {
            paths << (entry.kind == EntryKind::dialog ? QStringLiteral("dialog") : entry.path);
        }
        return paths;
    }

    template <class W>
    W* shown(const QString& name = {}) const {
        for (W* widget : frame->findChildren<W*>(name)) {
            if (widget->isVisible()) {
                return widget;
            }
        }
        return nullptr;
    }

    // The login screen alone, and the form holding what it should.
    void expectLoginFormWith(const QString& email, bool password) {
        ASSERT_TRUE(waitUntil([&] { return stack() == QStringList{QStringLiteral("/login")}; }))
            << stack().join(' ').toStdString();
        accounts::LoginScreen* login = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (login = shown<accounts::LoginScreen>()) != nullptr; }));
        EXPECT_EQ(shown<DesktopLayout>(), nullptr) << "no signed-in frame is left";
        ASSERT_TRUE(waitUntil([&] { return login->emailField()->field()->text() == email; }))
            << login->emailField()->field()->text().toStdString();
        QTest::qWait(50);  // the remembered sign-in is read by now; nothing more may fill the form
        EXPECT_EQ(login->emailField()->field()->text(), email);
        EXPECT_EQ(!login->passwordField()->field()->text().isEmpty(), password);
        EXPECT_TRUE(login->rememberBox()->isChecked());
    }

    void signInThroughForm(const QString& email, const QString& password) {
        accounts::LoginScreen* login = shown<accounts::LoginScreen>();
        ASSERT_NE(login, nullptr);
        login->emailField()->field()->setText(email);
        login->passwordField()->field()->setText(password);
        QTest::mouseClick(login->loginButton(), Qt::LeftButton);
    }

    // The chats of `account` alone, one signed-in frame whose session work ran once, and an agent's message
    // arriving there.
    void expectSessionOf(int account, int conversation) {
        ASSERT_TRUE(waitUntil([&] { return stack() == QStringList{QStringLiteral("/chats")}; }))
            << stack().join(' ').toStdString();
        ASSERT_TRUE(waitUntil([&] { return shown<DesktopLayout>() != nullptr; }));
        const QString channel = QStringLiteral("chat:%1").arg(conversation);
        ASSERT_TRUE(waitUntil([&] { return server->realtime().subscriberCount(channel) == 1; }));
        ASSERT_TRUE(
            waitUntil([&] { return server->requestsTo(QStringLiteral("/updateDevice")).size() == 1; }));
        const QString text = QStringLiteral("Hello %1, how can we help?").arg(account);
        server->realtimeLink().postAgentMessage(conversation, kAgent, text);
        const auto arrived = [&] {
            const auto* item = Vars::chatCubit().state().conversations.find(conversation);
            return item != nullptr && item->lastMessage && item->lastMessage->content == text.toStdString();
        };
        ASSERT_TRUE(waitUntil(arrived)) << "the agent's message reaches the chats";
        EXPECT_EQ(Vars::chatCubit().state().conversations.size(), 1u) << "no other account's conversation";
        EXPECT_EQ(Vars::authCubit().state().clientId, std::optional<std::int64_t>(account));
        ASSERT_TRUE(waitUntil([&] { return Vars::authCubit().state().clientEmail.has_value(); }))
            << "the profile is loaded";
        EXPECT_EQ(server->requestsTo(QStringLiteral("/updateDevice")).size(), 1u)
            << "the session work ran once";
        EXPECT_EQ(frame->findChildren<DesktopLayout*>().size(), 1u);
    }

    SettingsScreen* openSettingsPage() {
        DesktopLayout* layout = shown<DesktopLayout>();
        EXPECT_NE(layout, nullptr);
        layout->settingsItem()->click();
        SettingsScreen* settings = nullptr;
        waitUntil(
            [&] { return (settings = shown<SettingsScreen>(QStringLiteral("SettingsScreen"))) != nullptr; });
        return settings;
    }

    void tap(QWidget* widget) {
        ASSERT_NE(widget, nullptr);
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    }

    void confirmTheConfirmation() {
        ConfirmationDialog* confirmation = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (confirmation = shown<ConfirmationDialog>()) != nullptr; }));
        confirmation->confirmButton()->click();
    }

    // The refresh token is refused from now on, and the session learns it on its next request.
    void expireTheSession() {
        ASSERT_TRUE(server->store().rotate(QString::fromStdString(*Vars::authCubit().state().refreshToken)));
        server->store().expireAccessTokens();
        platform::async::spawn(Vars::authCubit().getClient(), "test profile refresh");
    }

    void leaveBy(Exit exit) {
        switch (exit) {
            case Exit::plain: {
                SettingsScreen* settings = openSettingsPage();
                ASSERT_NE(settings, nullptr);
                tap(settings->content()->findChild<QWidget*>(QStringLiteral("SettingsLogoutRow")));
                confirmTheConfirmation();
                break;
            }
            case Exit::deletion: {
                SettingsScreen* settings = openSettingsPage();
                ASSERT_NE(settings, nullptr);
                tap(settings->content()->findChild<QWidget*>(QStringLiteral("SettingsDeleteRow")));
                confirmTheConfirmation();
                break;
            }
            case Exit::serverSwitch: {
                ASSERT_NE(openSettingsPage(), nullptr);
                // Where the developer entry leads once its code is given.
                platform::async::spawn(Vars::router().push(QStringLiteral("/developer-options")),
                                       "test push");
                QPushButton* select = nullptr;
                ASSERT_TRUE(waitUntil([&] {
                    return (select = shown<QPushButton>(QStringLiteral("DeveloperAction_http"))) != nullptr;
                }));
                select->click();
                EndpointDialog* dialog = nullptr;
                ASSERT_TRUE(waitUntil([&] { return (dialog = shown<EndpointDialog>()) != nullptr; }));
                const int custom = dialog->dropDown()->count() - 1;
                dialog->dropDown()->setCurrentIndex(custom);
                Q_EMIT dialog->dropDown()->activated(custom);
                dialog->customField()->setText(servers[1]->baseUrl());
                dialog->save();
                server = servers[1].get();
                break;
            }
            case Exit::expiryUnderPage:
                platform::async::spawn(Vars::router().push(QStringLiteral("/conversation")), "test push");
                ASSERT_TRUE(waitUntil([&] { return stack().endsWith(QStringLiteral("/conversation")); }));
                expireTheSession();
                break;
            case Exit::expiryUnderDialog:
                platform::async::spawn(SettingsDialog::open(shown<DesktopLayout>()), "test settings dialog");
                ASSERT_TRUE(waitUntil([&] { return stack().endsWith(QStringLiteral("dialog")); }));
                expireTheSession();
                break;
        }
    }

    QTemporaryDir folder;
    std::vector<std::unique_ptr<QTemporaryDir>> machines;
    std::unique_ptr<tandrell::testkit::ApiServer> servers[2];
    tandrell::testkit::ApiServer* server = nullptr;
    std::shared_ptr<platform::system::MemorySecureStore> keyring;
    std::unique_ptr<DesktopBootstrapApp> frame;
    int ann = 0;
    int bob = 0;
    int annChat = 0;
    int bobChat = 0;
};

// Folders of the program's own 0700 and files 0600, whatever the user's umask. First of the file: the
// preference file's place is fixed by the first test that writes one (as it is fixed for a run of the
// program).
TEST_F(SignOutRoadTest, EverythingWrittenUnderHomeIsTheUsersAlone) {
    freshWorld(true);
    startProgram();
    signInThroughForm(kAnn, kAnnPassword);
    expectSessionOf(ann, annChat);
    tandrell::testkit::waitFor(ensureLaunchAtLoginEnabled());
    leaveBy(Exit::plain);
    expectLoginFormWith(kAnn, false);
    endProgram();

    const QString home = QDir::homePath();
    QStringList wrong;
    QStringList seen;
    QDirIterator entries(home, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        const QString path = entries.next();
        struct stat info {};
        ASSERT_EQ(lstat(path.toLocal8Bit().constData(), &info), 0) << path.toStdString();
        const mode_t mode = info.st_mode & 07777;
        const mode_t wanted = S_ISDIR(info.st_mode) ? 0700 : 0600;
        seen << QDir(home).relativeFilePath(path);
        if (mode != wanted) {
            wrong << QStringLiteral("%1 %2")
                         .arg(QDir(home).relativeFilePath(path))
                         .arg(mode, 4, 8, QLatin1Char('0'));
        }
    }
    const auto wrote = [&](const QString& part) {
        return std::any_of(seen.begin(), seen.end(),
                           [&](const QString& path) { return path.contains(part); });
    };
    // What the road wrote: the state store with its log, the preference file, the language tables and the
    // login item.
    EXPECT_TRUE(wrote(QStringLiteral("hydrated_isar"))) << seen.join('\n').toStdString();
    EXPECT_TRUE(wrote(QStringLiteral("shared_preferences.json"))) << seen.join('\n').toStdString();
    EXPECT_TRUE(wrote(QStringLiteral("locales_v2.json"))) << seen.join('\n').toStdString();
    EXPECT_TRUE(wrote(QStringLiteral("autostart/"))) << seen.join('\n').toStdString();
    EXPECT_TRUE(wrong.isEmpty()) << wrong.join('\n').toStdString();
}

TEST_F(SignOutRoadTest, EverySignOutLeavesLoginAloneAndTheNextSessionWorks) {
    const Row rows[] = {
        {"plain sign-out", Exit::plain, false, kAnn, false},
        {"account deletion", Exit::deletion, false, QString(), false},
        {"server switch", Exit::serverSwitch, false, kAnn, false},
        {"refresh expiry under a pushed page", Exit::expiryUnderPage, true, kAnn, true},
        {"refresh expiry under a dialog", Exit::expiryUnderDialog, true, kAnn, true},
    };
    for (const Row& row : rows) {
        for (const bool restart : {false, true}) {
            SCOPED_TRACE(std::string(row.name) + (restart ? ", then a restart" : ", then a sign-in"));
            freshWorld();
            startProgram();
            expectLoginFormWith(QString(), false);
            signInThroughForm(kAnn, kAnnPassword);
            expectSessionOf(ann, annChat);

            leaveBy(row.exit);
            ASSERT_TRUE(waitUntil([&] { return !Vars::authCubit().state().isLoggedIn; }));
            expectLoginFormWith(row.formEmail, row.formHasPassword);
            server->clearRequests();

            if (restart) {
                startProgram();
                if (row.silentAtNextStart) {
                    expectSessionOf(ann, annChat);
                    continue;
                }
                EXPECT_TRUE(server->requestsTo(QStringLiteral("/login")).empty())
                    << "the start signs nobody in by itself";
                expectLoginFormWith(row.formEmail, row.formHasPassword);
            }
            // The next person at this machine.
            signInThroughForm(kBob, kBobPassword);
            expectSessionOf(bob, bobChat);
        }
    }
}

}  // namespace
}  // namespace tandrell::shell

// Everything of this run lives under a HOME of its own, with the folders the system names below it.
int main(int argc, char** argv) {
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
        qunsetenv(name);
    }
    QTemporaryDir runtime;
    qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    // A common umask, under which files come out readable by everyone unless the program says otherwise.
    umask(022);
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("tandrell-tests"));
    QCoreApplication::setApplicationName(QStringLiteral("sign-out-road"));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
