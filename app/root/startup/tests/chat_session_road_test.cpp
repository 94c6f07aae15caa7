// The road of a customer through the whole program against the API double and its real-time side: signed in
// on the login screen, a conversation opened, words typed and a file sent, agents' replies heard; then the
// server revokes the session while a message is being typed. The sign-in comes back with a notice, the
// typed message waits as failed, and signed in again the agent is heard once more. Nothing the customer or
// the agent wrote reaches the program's output or any file under its home.
#include "accounts/auth_cubit.h"
#include "accounts/auth_desktop_scaffold.h"
#include "accounts/login_screen.h"
#include "api_server.h"
#include "chat/engine/chat_cubit.h"
#include "chat/screens/composer/composer_field.h"
#include "chat/screens/composer/media_caption_screen.h"
#include "chat/screens/composer/round_icon_button.h"
#include "chat/screens/conversation/conversation_view.h"
#include "chat/screens/pane/chat_list_pane.h"
#include "core/device/secure_kv_storage.h"
#include "platform/system/memory_secure_store.h"
#include "platform/ui/floating_notice_host.h"
#include "root/startup/desktop_bootstrap_app.h"
#include "shell/i18n/translations_delegate.h"
#include "shell/notices/ui_notification_cubit.h"
#include "shell/widgets/app_form_field.h"
#include "startup_fixture.h"

#include <QDir>
#include <QDirIterator>
#include <QDropEvent>
#include <QFile>
#include <QListView>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

#include <cstdio>
#include <map>

namespace tandrell::shell {
namespace {

using core::models::Json;

// The same id is a member of the conversation added in SetUp and the sender of each agent message
// below.
constexpr int kAgent = 900;
const QString kEmail = QStringLiteral("ann@example.test");
const QString kPassword = QStringLiteral("Pass word 1");

// The words of the session; none of them may be found in the program's output or its files.
// Each begins with a word found nowhere else; that word is what is looked for.
const char* const kTyped = "kestrel invoice question";
const char* const kCaption = "wombat scan for the clerk";
const char* const kFileName = "tapir-receipt.pdf";
const char* const kAgentReply = "marmot reply from support";
const char* const kAgentCaption = "okapi form to fill in";
const char* const kAgentFile = "quokka-form.pdf";
const char* const kTypedAsItEnds = "ibis words typed as it ended";
const char* const kAgentAfter = "heron welcome back";

// Cuts at the first space or dash, so "kestrel invoice question" gives "kestrel" and
// "tapir-receipt.pdf" gives "tapir". Text with neither is returned whole, because substr takes
// npos as "to the end". A new phrase must begin with a word that the program could not print for
// another reason.
std::string markerOf(const char* words) {
    const std::string text(words);
    return text.substr(0, text.find_first_of(" -"));
}

// The process's standard output and error go to a file while the program runs, so that they can be read.
class CapturedOutput {
public:
    // Text still in the stdio buffers is flushed before the switch; otherwise words printed
    // earlier would land in the capture file. The duplicates of descriptors 1 and 2 are the only
    // way back to the real streams.
    explicit CapturedOutput(const QString& path) : path_(path) {
        std::fflush(stdout);
        std::fflush(stderr);
        savedOut_ = ::dup(1);
        savedErr_ = ::dup(2);
        std::FILE* file = std::fopen(path.toLocal8Bit().constData(), "w");
        ::dup2(::fileno(file), 1);
        ::dup2(::fileno(file), 2);
        // Closes only the descriptor that fopen made. Descriptors 1 and 2 still refer to the same
        // open file and share its write position, so output and error follow each other instead of
        // overwriting.
        std::fclose(file);
    }
    // A failed test shows what was captured, its own failures among it.
    ~CapturedOutput() {
        // Restoring comes first, so that the text written below reaches the real standard error
        // and not the capture file. If the test has already called restore(), this call only reads
        // the file again.
        const QByteArray captured = restore();
        if (::testing::Test::HasFailure()) {
            std::fwrite(captured.constData(), 1, std::size_t(captured.size()), stderr);
        }
    }
    // The output so far; standard output and error are the process's own again.
    QByteArray restore() {
        // Makes a second call harmless: once the streams are back both fields are -1, and only the
        // reading below is repeated.
        if (savedOut_ >= 0) {
            // What the program left in the stdio buffers has to go to the file before the
            // descriptors are switched back, or it would be missing from the bytes returned.
            std::fflush(stdout);
            std::fflush(stderr);
            ::dup2(savedOut_, 1);
            ::dup2(savedErr_, 2);
            ::close(savedOut_);
            ::close(savedErr_);
            savedOut_ = savedErr_ = -1;
        }
        QFile file(path_);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private:
    QString path_;
    // Holds a duplicate of the real standard output while the capture runs, and -1 before and
    // after it.
    int savedOut_ = -1;
    int savedErr_ = -1;
};

// Gives the test a home of its own, a started API double and a picked file, and holds the frame.
// The helpers drive the visible widgets as a customer would and wait on the cubits' state, so they
// need a frame that is already shown.
class ChatSessionRoadTest : public testkit::StartupFixture {
protected:
    // The environment, the server's address and the secure store must all be in place before the
    // test creates the frame, which starts the program. The .env file, the picked file and the
    // captured output lie in the temporary folder beside "home", not in it, so the walk over home
    // at the end of the test does not meet them.
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        ASSERT_TRUE(QDir(folder.path()).mkpath(QStringLiteral("home")));
        home = folder.filePath(QStringLiteral("home"));
        for (const char* name :
             {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
            // Read before the variables are overwritten below; TearDown writes these values back.
            saved[name] = qgetenv(name);
        }
        qputenv("HOME", home.toUtf8());
        qputenv("XDG_DATA_HOME", (home + QStringLiteral("/.local/share")).toUtf8());
        qputenv("XDG_CONFIG_HOME", (home + QStringLiteral("/.config")).toUtf8());
        qputenv("XDG_CACHE_HOME", (home + QStringLiteral("/.cache")).toUtf8());
        qputenv("XDG_STATE_HOME", (home + QStringLiteral("/.local/state")).toUtf8());

        ASSERT_NE(server.start(), 0);
        accountId = server.store().addAccount(kEmail, kPassword, QStringLiteral("Ann"));
        conversationId =
            server.store().addConversation(QStringLiteral("Billing"), {accountId}, {kAgent}, false);
        QFile env(folder.filePath(QStringLiteral(".env")));
        ASSERT_TRUE(env.open(QIODevice::WriteOnly));
        env.write(QStringLiteral("API_URL=%1\n").arg(server.baseUrl()).toUtf8());
        // Closing flushes the line to disk before the path is handed on for reading.
        env.close();
        Vars::setEnvAssetPath(env.fileName());
        core::SecureKvStorage::install(std::make_shared<platform::system::MemorySecureStore>());
        // Tables kept in memory from an earlier test in the same process would otherwise stand in
        // for this server's.
        TranslationsDelegate::resetMemoryCache();
        QFile picked(folder.filePath(QString::fromLatin1(kFileName)));
        ASSERT_TRUE(picked.open(QIODevice::WriteOnly));
        // The file object closes, and so flushes, when SetUp returns. The content holds none of
        // the marker words; only the name does.
        picked.write("%PDF-1.4 a receipt");
    }
    // Runs after the test body has ended, so its CapturedOutput is already destroyed and these
    // prints go to the real standard error. The thread is read before the frame is destroyed. The
    // frame goes before the secure store and the environment are put back, because the running
    // program may still use both.
    void TearDown() override {
        if (HasFailure() && frame) {
            for (const auto& message : chat().state().selectedConversationMessages) {
                std::fprintf(stderr, "thread: %s %s\n", message.id.json().dump().c_str(),
                             message.content.c_str());
            }
            for (const auto& command : server.realtime().commands()) {
                std::fprintf(stderr, "realtime: %s %s\n", command.method.toUtf8().constData(),
                             command.channel.toUtf8().constData());
            }
            for (const auto& request : server.requests()) {
                std::fprintf(stderr, "request: %s\n", request.path.toUtf8().constData());
            }
        }
        // The test resets the frame itself when it runs to the end; this covers a test that
        // stopped at a failed ASSERT.
        frame.reset();
        if (HasFailure()) {
            for (const std::string& line : logged) {
                std::fprintf(stderr, "logged: %s\n", line.c_str());
            }
        }
        core::SecureKvStorage::install(nullptr);
        for (const auto& [name, value] : saved) {
            qputenv(name.c_str(), value);
        }
    }

    chat::ChatCubit& chat() const { return Vars::chatCubit(); }
    // Searches the whole widget tree and returns the first match that is visible, or null. Widgets
    // that exist on a hidden page are passed over, so a screen counts only once it can be seen.
    // The frame must exist.
    template <class T>
    T* shown() const {
        for (T* widget : frame->findChildren<T*>()) {
            if (widget->isVisible()) {
                return widget;
            }
        }
        return nullptr;
    }
    // Null until the visible login screen has its scaffold in the wide layout, so a wait on it
    // also waits for the window's size to be applied.
    accounts::LoginScreen* loginScreen() const {
        auto* screen = shown<accounts::LoginScreen>();
        auto* scaffold = screen != nullptr ? screen->findChild<accounts::AuthDesktopScaffold*>() : nullptr;
        return scaffold != nullptr && scaffold->isWide() ? screen : nullptr;
    }
    void signIn() {
        ASSERT_TRUE(waitUntil([&] { return loginScreen() != nullptr; }));
        accounts::LoginScreen* screen = loginScreen();
        // The fields are cleared first because typing adds to what is there, and the second
        // sign-in may find text in them.
        screen->emailField()->field()->clear();
        screen->passwordField()->field()->clear();
        QTest::keyClicks(screen->emailField()->field(), kEmail);
        QTest::keyClicks(screen->passwordField()->field(), kPassword);
        QTest::mouseClick(screen->loginButton(), Qt::LeftButton);
        // Waits for the list pane as well as the state, since openConversation goes on from the
        // pane.
        ASSERT_TRUE(waitUntil(
            [&] { return Vars::authCubit().state().isLoggedIn && shown<chat::screens::ChatListPane>(); }));
    }
    // A click on the conversation's row of the list, then its thread and its composer.
    void openConversation() {
        chat::screens::ChatListPane* pane = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            pane = shown<chat::screens::ChatListPane>();
            // SetUp adds one conversation, so one row is expected. A row not yet laid out has an
            // empty rectangle, and a click at its centre would miss it.
            return pane != nullptr && pane->list()->model()->rowCount() == 1 &&
                   !pane->list()->visualRect(pane->list()->model()->index(0, 0)).isEmpty();
        }));
        QListView* list = pane->list();
        // An item view takes its mouse events on the viewport, and visualRect is in the viewport's
        // coordinates.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualRect(list->model()->index(0, 0)).center());
        // Typed once its channel is subscribed: an echo published before that is not heard.
        const QString channel = tandrell::testkit::RealtimeLink::channelOf(conversationId);
        ASSERT_TRUE(waitUntil([&] {
            return server.realtime().subscriberCount(channel) > 0 &&
                   shown<chat::screens::ConversationView>() != nullptr && composer() != nullptr &&
                   chat().state().selectedConversation.has_value() &&
                   chat().state().selectedConversation->id == conversationId &&
                   !chat().state().loadingMessages;
        }));
    }
    chat::screens::ComposerField* composer() const { return shown<chat::screens::ComposerField>(); }
    // Keys go to the visible composer, so a conversation must be open. Return is what sends the
    // message.
    void type(const char* text) {
        QTest::keyClicks(composer(), QString::fromUtf8(text));
        QTest::keyClick(composer(), Qt::Key_Return);
    }
    // Looks in the content and the caption, because a file's message carries its words in the
    // caption and may have empty content. The pointer leads into the cubit's list of messages, so
    // use it before the event loop runs again and look it up anew after a wait.
    const core::models::GetChatMessagesItem* inThread(const std::string& content) const {
        for (const auto& message : chat().state().selectedConversationMessages) {
            if (message.content == content || message.caption == content) {
                return &message;
            }
        }
        return nullptr;
    }
    // A message that waits locally has a string id, as the failed one does at the end of the test;
    // an integer id shows that the server's own number has arrived.
    bool sentAndEchoed(const std::string& content) const {
        const core::models::GetChatMessagesItem* message = inThread(content);
        return message != nullptr && message->id.json().is_number_integer();
    }
    // Drops the picked file on the open conversation and sends it with a caption.
    void sendFile() {
        chat::screens::ConversationView* view = shown<chat::screens::ConversationView>();
        // The drag events keep only a pointer to this object, so it has to outlive both of them.
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(folder.filePath(QString::fromLatin1(kFileName)))});
        const QPoint at(60, 60);
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        // The events are sent straight to the view's body, without a real drag by the window
        // system. The enter event comes first, as in a real drag, and its acceptance shows that
        // the view takes the file.
        QApplication::sendEvent(view->body(), &enter);
        ASSERT_TRUE(enter.isAccepted());
        QDropEvent dropped(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view->body(), &dropped);
        ASSERT_TRUE(waitUntil([&] { return shown<chat::screens::MediaCaptionScreen>() != nullptr; }));
        chat::screens::MediaCaptionScreen* screen = shown<chat::screens::MediaCaptionScreen>();
        screen->captionField()->setPlainText(QString::fromUtf8(kCaption));
        QTest::mouseClick(screen->sendButton(), Qt::LeftButton);
        // The message is found by its caption, and its integer id shows that the server has stored
        // it.
        ASSERT_TRUE(waitUntil([&] { return sentAndEchoed(kCaption); }));
    }
    // An agent's message with a file, announced on the conversation's channel as the server does.
    void agentSendsAFile() {
        const std::string address = (server.baseUrl() + "/files/" + kAgentFile).toStdString();
        // The outer braces hold one element, so this is an array with a single object in it.
        Json media = Json::array({{{"name", kAgentFile},
                                   {"size", 2048},
                                   {"type", "document"},
                                   {"fileUrl", address},
                                   {"url", address},
                                   {"uploadName", kAgentFile},
                                   {"mimeType", "application/pdf"}}});
        tandrell::testkit::Message& stored = server.store().addMessage(
            conversationId,
            Json{{"content", ""},
                 {"caption", kAgentCaption},
                 {"createdAt", QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toStdString()},
                 {"senderAgentId", kAgent},
                 {"senderUserName", "Agent Bo"},
                 {"messageType", "media"},
                 {"media", media}});
        // A copy, so the two ids added for the announcement do not alter the message in the
        // server's store.
        Json data = stored.json;
        data["messageId"] = stored.id;
        data["conversationId"] = conversationId;
        const Json event{{"event", "message_sent"}, {"eventData", data}};
        server.realtimeLink().publish(conversationId, QByteArray::fromStdString(event.dump()));
        ASSERT_TRUE(waitUntil([&] { return inThread(kAgentCaption) != nullptr; }));
    }
    // Counts lines, not occurrences: a line that holds the fragment twice adds one. The second
    // argument is an index into the log, which lets a caller pass over what was logged earlier.
    int linesWith(const std::string& fragment, std::size_t from = 0) const {
        int count = 0;
        for (std::size_t i = from; i < logged.size(); ++i) {
            count += logged[i].find(fragment) != std::string::npos ? 1 : 0;
        }
        return count;
    }

    QTemporaryDir folder;
    QString home;
    std::map<std::string, QByteArray> saved;
    tandrell::testkit::ApiServer server;
    int accountId = 0;
    int conversationId = 0;
    // Declared last, so it is destroyed before the server and the folder it works with. It belongs
    // to the fixture and not to the test body so that TearDown can still read the thread after a
    // failed ASSERT.
    std::unique_ptr<DesktopBootstrapApp> frame;
};

TEST_F(ChatSessionRoadTest, ARevokedSessionEndsWithANoticeKeepsTheTypedMessageAndWritesNoWordsAnywhere) {
    // Created before the frame, so what the program prints while starting is captured too.
    CapturedOutput output(folder.filePath(QStringLiteral("output.txt")));
    std::vector<QString> notices;
    // The returned handle is kept in a variable for the whole test. It is declared after the
    // vector its lambda fills, and so goes before it.
    auto noticesHeard = Vars::uiNotificationCubit().listen([&](const UiNotificationState& state) {
        if (!state.message.isEmpty()) {
            notices.push_back(state.message);
        }
    });
    frame = std::make_unique<DesktopBootstrapApp>();
    // Wide enough for the desktop layout of the login screen, without which loginScreen() stays
    // null.
    frame->resize(1280, 800);
    frame->show();

    // Signed in on the login screen: the conversation opened, words and a file sent, the agent answers.
    signIn();
    const std::size_t firstSignIn = logged.size();
    openConversation();
    type(kTyped);
    ASSERT_TRUE(waitUntil([&] { return sentAndEchoed(kTyped); }));
    sendFile();
    server.realtimeLink().postAgentMessage(conversationId, kAgent, QString::fromUtf8(kAgentReply));
    ASSERT_TRUE(waitUntil([&] { return inThread(kAgentReply) != nullptr; }));
    agentSendsAFile();
    // Both counts are taken before the session is revoked, so that they hold nothing of the second
    // sign-in and can serve as its measure.
    const int activationsAtFirstSignIn = linesWith("Activating Conversations", firstSignIn);
    const int clientsAtFirstSignIn = linesWith("Initializing Centrifuge Client", firstSignIn);

    // The server revokes the session while a message is typed: the sign-in comes back with a notice.
    server.realtimeLink().revokeSession(accountId);
    type(kTypedAsItEnds);
    ASSERT_TRUE(waitUntil([&] { return loginScreen() != nullptr && !Vars::authCubit().state().isLoggedIn; }));
    const QString ended = QStringLiteral("Your session has ended. Please sign in again.");
    platform::ui::FloatingNoticeHost* host = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        // The frame may hold several notice hosts, so each is asked for its current message.
        for (auto* candidate : frame->findChildren<platform::ui::FloatingNoticeHost*>()) {
            if (candidate->currentMessage() == ended) {
                host = candidate;
            }
        }
        return host != nullptr;
    }));
    // The wait above shows that the notice is on screen; this count catches a second one published
    // for the same sign-out.
    EXPECT_EQ(std::count(notices.begin(), notices.end(), ended), 1) << "one sign-out, one notice";

    // Signed in again: the typed message waits as failed, the agent is heard, and the session starts once.
    const std::size_t secondSignIn = logged.size();
    signIn();
    openConversation();
    ASSERT_TRUE(waitUntil([&] { return inThread(kTypedAsItEnds) != nullptr; }));
    // Looked up afresh after the wait and used before the event loop runs again, while the pointer
    // still holds.
    const core::models::GetChatMessagesItem* waiting = inThread(kTypedAsItEnds);
    // A string id is the local one: the server gave this message no number. The failed mark is
    // looked up by that same id.
    ASSERT_TRUE(waiting->id.json().is_string());
    EXPECT_TRUE(chat().state().isFailed(waiting->id.json().get<std::string>()));
    server.realtimeLink().postAgentMessage(conversationId, kAgent, QString::fromUtf8(kAgentAfter));
    ASSERT_TRUE(waitUntil([&] { return inThread(kAgentAfter) != nullptr; }));
    EXPECT_EQ(linesWith("Activating Conversations", secondSignIn), activationsAtFirstSignIn);
    EXPECT_EQ(linesWith("Initializing Centrifuge Client", secondSignIn), clientsAtFirstSignIn);
    // Ties the comparison above to a real number; without it, zero lines on both sides would also
    // count as equal.
    EXPECT_EQ(clientsAtFirstSignIn, 1);
    // The program is taken down before anything is read, so what it prints or writes while closing
    // is checked as well.
    frame.reset();

    // None of the words is in the output, the log or any file under the program's home.
    const QByteArray everything = output.restore();
    std::vector<QString> files;
    // The hidden flag is essential: .local, .config and .cache are hidden folders, and without it
    // the walk would not enter them.
    QDirIterator walk(home, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (walk.hasNext()) {
        files.push_back(walk.next());
    }
    // With no files the loop below would have nothing to open, and its file checks would pass
    // without testing anything.
    EXPECT_FALSE(files.empty()) << "the program keeps its files under its home";
    for (const char* words :
         {kTyped, kCaption, kFileName, kAgentReply, kAgentCaption, kAgentFile, kTypedAsItEnds, kAgentAfter}) {
        // Looking for the first word alone also finds a phrase that was cut short or escaped
        // further on.
        const std::string word = markerOf(words);
        EXPECT_FALSE(everything.contains(word.c_str())) << word;
        EXPECT_FALSE(contains(logged, word)) << word;
        EXPECT_FALSE(contains(printed, word)) << word;
        for (const QString& path : files) {
            QFile file(path);
            // A file that cannot be read stops the test, so that it is not counted as free of the
            // words.
            ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
            EXPECT_FALSE(file.readAll().contains(word.c_str())) << word << " in " << path.toStdString();
        }
    }
}

}  // namespace
}  // namespace tandrell::shell
