// The client's messages: shown at once, replaced by the echo of the API double, or kept as failed.
#include "chat/engine/chat_errors.h"
#include "chat/engine/chat_mime.h"
#include "chat/engine/tests/chat_fixture.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace tandrell::chat::testkit {
namespace {

using core::models::JsonValue;
using SendEcho = tandrell::testkit::RealtimeLink::SendEcho;

// Looks only at parts without a file name, so an attachment never answers for a form field. An
// absent field gives nullopt, which lets a test tell a field left out from one sent empty.
std::optional<QString> fieldOf(const RecordedRequest& request, const QString& name) {
    for (const auto& part : request.parts) {
        if (part.name == name && !part.fileName) {
            return QString::fromUtf8(part.bytes);
        }
    }
    return std::nullopt;
}

class ChatSendingTest : public ChatFixture {
protected:
    // Creates the conversation before signing in, then waits for its realtime subscription before
    // opening and loading it. Tests post agent messages or release echoes right after this call,
    // and those need the subscription to reach the client. The thread is still empty on return, as
    // nothing has been stored yet.
    int openConversation(std::vector<int> agents = {kAgent}) {
        const int id = conversation(QStringLiteral("support"), std::move(agents));
        signIn();
        run(chat->activateConversations(true));
        EXPECT_TRUE(waitUntil([&] { return subscribed(id); }));
        open(id);
        run(chat->loadMessages());
        return id;
    }
    // Reads the current state on each call, so a waitUntil predicate sees every change. The
    // reference belongs to that state: copy an entry that must outlive the next change.
    const SharedList<GetChatMessagesItem>& thread() { return chat->state().selectedConversationMessages; }
    // The JSON kind of the id tells the two apart: text for an id made by the client, a number for
    // one given by the server.
    static bool temporary(const GetChatMessagesItem& message) { return message.id.json().is_string(); }
    // The QFile closes when this returns, so the bytes are on disk before a send opens the path.
    QString file(const QString& name, const QByteArray& bytes) {
        const QString path = folder.filePath(name);
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        return path;
    }
    QTemporaryDir folder;
};

// The extension's case does not matter: photo.PNG still gives image/png. The second function works
// on the MIME type, not the path, so application/zip is a known type and yet falls into "other",
// like a file without an extension.
TEST(ChatMimeTest, TypesFollowTheExtensionAndTheMimeTable) {
    const std::vector<std::tuple<const char*, const char*, const char*>> cases = {
        {"/tmp/photo.PNG", "image/png", "image"},        {"/tmp/clip.mp4", "video/mp4", "video"},
        {"/tmp/note.m4a", "audio/mp4", "audio"},         {"/tmp/report.pdf", "application/pdf", "document"},
        {"/tmp/notes.txt", "text/plain", "document"},    {"/tmp/archive.zip", "application/zip", "other"},
        {"/tmp/noextension", kUnknownMimeType, "other"},
    };
    for (const auto& [path, mime, type] : cases) {
        SCOPED_TRACE(path);
        EXPECT_EQ(mimeTypeOfPath(QString::fromLatin1(path)), mime);
        EXPECT_EQ(resolveFileType(mime), type);
    }
    EXPECT_EQ(attachmentNameOf(QStringLiteral("/a/b/c.txt")), QStringLiteral("c.txt"));
    EXPECT_EQ(attachmentNameOf(QStringLiteral("plain.txt")), QStringLiteral("plain.txt"));
}

TEST_F(ChatSendingTest, AMessageShowsAtOnceAndTheEchoReplacesItInPlace) {
    const int id = openConversation({kAgent, 901});
    // Stored after the opening load, hence the refresh and the second load below. The send is
    // given only this message's id, so the quoted text and its sender must come from what the
    // client holds.
    const int replied = message(id, 1, "question");
    run(chat->updateConversation(id));
    run(chat->loadMessages());
    // The request completes but its echo waits for releaseHeldEchoes, which leaves time to inspect
    // the optimistic message.
    link().sendEcho = SendEcho::held;
    run(chat->sendChatMessage("answer", id, std::nullopt, replied));
    ASSERT_EQ(thread().size(), 2u);
    // A copy, because the echo later replaces this entry while its values are still being
    // compared.
    const GetChatMessagesItem optimistic = thread().back();
    ASSERT_TRUE(temporary(optimistic));
    EXPECT_EQ(optimistic.messageType, "text");
    EXPECT_EQ(optimistic.replyToMessageContent, "question");
    EXPECT_EQ(optimistic.replyToSenderAgentId, kAgent);
    EXPECT_EQ(optimistic.agentsReadDeliveredMap.size(), 2u);
    EXPECT_TRUE(optimistic.clientsReadDeliveredMap.empty()) << "the sender has no entry of its own";
    EXPECT_EQ(chat->state().conversations.at(id).lastMessage->id, optimistic.id);
    const auto request = sent("/sendChatMessage").back();
    // The text id shown in the thread is also the tempId sent with the request; this shared value
    // ties a later echo to the entry it replaces.
    EXPECT_EQ(fieldOf(request, QStringLiteral("tempId")),
              QString::fromStdString(optimistic.id.json().get<std::string>()));
    EXPECT_EQ(fieldOf(request, QStringLiteral("replyToMessageId")), QString::number(replied));
    EXPECT_FALSE(fieldOf(request, QStringLiteral("caption")).has_value());

    // Another message lands after it; the echo keeps the optimistic one's place, not the time order. The
    // server's times have milliseconds and the optimistic one's microseconds: a second later on the server's
    // clock keeps a fast machine from landing the agent's message within the same millisecond, before it.
    store().advance(1);
    link().postAgentMessage(id, kAgent, QStringLiteral("meanwhile"));
    ASSERT_TRUE(waitUntil([&] { return thread().size() == 3; }));
    link().releaseHeldEchoes();
    // The thread is question, answer, meanwhile. A numeric id at index 1 therefore means that the
    // answer was swapped where it stood, not removed and added at the end.
    ASSERT_TRUE(waitUntil([&] { return !temporary(thread()[1]); }));
    EXPECT_EQ(thread()[1].content, "answer");
    EXPECT_EQ(thread()[2].content, "meanwhile");
    EXPECT_TRUE(thread()[1].agentsReadDeliveredMap.at(std::to_string(kAgent)).isDelivered);
    EXPECT_TRUE(chat->state().failedMessageIds.empty());
}

// These failures do not reach the caller: run returns normally and the outcome is an id in
// failedMessageIds. A missing file or a closed conversation makes the same call throw instead, as
// a later test shows.
TEST_F(ChatSendingTest, AFailedSendStaysMarkedAndIsRetriedOrDiscarded) {
    const int id = openConversation();
    const int before = message(id, 1, "before");
    run(chat->updateConversation(id));
    run(chat->loadMessages());
    struct Case {
        const char* name;
        Provoked provoked;
    };
    // Discarding at the end of each round brings back the starting state. Without it the second
    // round would find two failed ids and miss the expected size of 1.
    for (const Case& c :
         {Case{"a server error", Provoked::serverError}, Case{"an unconfirmed 401", Provoked::unauthorized},
          Case{"a network failure during refresh", Provoked::networkRefresh}}) {
        SCOPED_TRACE(c.name);
        provoke(c.provoked, "/sendChatMessage");
        run(chat->sendChatMessage("lost", id));
        ASSERT_EQ(chat->state().failedMessageIds.size(), 1u);
        // Copied out of the list, since the discard removes the very entry it was read from.
        const std::string tempId = chat->state().failedMessageIds[0];
        EXPECT_TRUE(temporary(thread().back()));
        // The thread keeps the failed message at its end while the conversation list goes back to
        // the stored one, so the two differ here on purpose.
        EXPECT_EQ(chat->state().conversations.at(id).lastMessage->id, JsonValue{Json(before)})
            << "the preview gets its old last message back";
        server.clearScripts();
        chat->discardFailedMessage(tempId);
        EXPECT_TRUE(chat->state().failedMessageIds.empty());
        EXPECT_FALSE(temporary(thread().back()));
    }

    SCOPED_TRACE("failure amid arriving messages, kept across reopening, then retried and echoed");
    provoke(Provoked::serverError, "/sendChatMessage");
    run(chat->sendChatMessage("retry me", id));
    link().postAgentMessage(id, kAgent, QStringLiteral("arrived"));
    ASSERT_TRUE(waitUntil([&] { return thread().size() == 3; }));
    const std::string tempId = chat->state().failedMessageIds.at(0);
    // The server has only "before" and "arrived" to give after reopening, so a thread of three
    // proves that the client itself kept the failed message, along with its mark.
    chat->clearSelectedConversation();
    chat->selectConversation(chat->state().conversations.at(id));
    run(chat->loadMessages());
    ASSERT_EQ(thread().size(), 3u);
    EXPECT_TRUE(chat->state().isFailed(tempId));
    run(chat->retrySendChatMessage(tempId));
    ASSERT_TRUE(waitUntil([&] { return std::none_of(thread().begin(), thread().end(), temporary); }));
    EXPECT_TRUE(chat->state().failedMessageIds.empty());
    // The retry posts under the same temporary id as the first attempt, so its echo still finds
    // the entry in the thread.
    EXPECT_EQ(fieldOf(sent("/sendChatMessage").back(), QStringLiteral("tempId")),
              QString::fromStdString(tempId));
}

// The double stores and echoes the message although the request fails. The thread must end with
// the stored message and no failed mark; the log line proves that the failure was really seen.
TEST_F(ChatSendingTest, AnEchoBeforeTheFailingAnswerWins) {
    const int id = openConversation();
    link().sendEcho = SendEcho::failAfterStoring;
    run(chat->sendChatMessage("stored anyway", id));
    ASSERT_TRUE(waitUntil([&] { return !thread().empty() && !temporary(thread().back()); }));
    EXPECT_TRUE(chat->state().failedMessageIds.empty());
    EXPECT_TRUE(logged("Error sending chat message: "));
}

TEST_F(ChatSendingTest, FilesGoAsOnePartEachWithTheirNamesAndAMissingFileFailsFirst) {
    const int id = openConversation();
    link().sendEcho = SendEcho::none;
    // This is the picked display name, not the path. Its quote and line break would end the file
    // name and the header early if they were written into the part as they are.
    const QString hostile = QStringLiteral("a\"b\r\nX-Injected: 1.pdf");
    const QString pdf = file(QStringLiteral("report.pdf"), "%PDF-1.4 body");
    const QString blob = file(QStringLiteral("data.bin"), QByteArray(1000, 'x'));
    // Each entry gives path, display name and size: "%PDF-1.4 body" has 13 bytes, the second file
    // 1000.
    std::vector<PickedFile> files{{pdf, hostile, 13, std::nullopt},
                                  {blob, QStringLiteral("data.bin"), 1000, std::nullopt}};
    run(chat->sendChatMessage("", id, files, std::nullopt, std::string("see attached")));
    const auto request = sent("/sendChatMessage").back();
    std::vector<QString> names;
    for (const auto& part : request.parts) {
        names.push_back(part.name);
    }
    // The plain fields come first and each file adds a part with the repeated name "files[]". No
    // message is replied to, so that field is missing altogether. The files are thus parts 4 and
    // 5.
    EXPECT_EQ(names, (std::vector<QString>{QStringLiteral("conversationId"), QStringLiteral("content"),
                                           QStringLiteral("tempId"), QStringLiteral("caption"),
                                           QStringLiteral("files[]"), QStringLiteral("files[]")}));
    EXPECT_EQ(request.parts[4].bytes, QByteArray("%PDF-1.4 body"));
    EXPECT_EQ(request.parts[4].contentType, QStringLiteral("application/pdf"));
    EXPECT_FALSE(request.parts[4].fileName->contains(QLatin1Char('\n')));
    EXPECT_EQ(request.parts[5].contentType, QString::fromLatin1(kUnknownMimeType));
    const GetChatMessagesItem& shown = thread().back();
    EXPECT_EQ(shown.messageType, "media");
    ASSERT_EQ(shown.media->size(), 2u);
    // The attachment shown in the thread is named after the path, report.pdf, and not after the
    // picked display name.
    EXPECT_EQ((*shown.media)[0].name, "report.pdf");
    EXPECT_EQ((*shown.media)[0].type, "document");
    EXPECT_EQ((*shown.media)[0].localPath, pdf.toStdString());

    // Counts taken before the failing send. A file that cannot be read must stop it before a
    // message is shown or a request is made, so both counts have to stay as they are.
    const auto published = thread().size();
    const std::size_t posts = count("/sendChatMessage");
    std::vector<PickedFile> gone{
        {folder.filePath(QStringLiteral("gone.png")), QStringLiteral("gone.png"), 1, std::nullopt}};
    EXPECT_THROW(run(chat->sendChatMessage("", id, gone)), ChatActionError);
    EXPECT_EQ(thread().size(), published);
    EXPECT_EQ(count("/sendChatMessage"), posts);

    chat->clearSelectedConversation();
    EXPECT_THROW(run(chat->sendChatMessage("nowhere", id)), ChatActionError);
}

TEST_F(ChatSendingTest, TemporaryIdsDifferAndAnUnknownEchoChangesNothing) {
    const int id = openConversation();
    link().sendEcho = SendEcho::none;
    run(chat->sendChatMessage("one", id));
    run(chat->sendChatMessage("two", id));
    ASSERT_EQ(thread().size(), 2u);
    EXPECT_NE(thread()[0].id, thread()[1].id);
    const ChatState before = chat->state();
    // Neither message in the thread has the temporary id "123", so there is nothing to replace and
    // the whole state must compare equal to the copy.
    chat->updateTempMessageId(77, {}, thread()[0], std::string("123"));
    EXPECT_EQ(chat->state(), before);
}

TEST_F(ChatSendingTest, ARetriedMessageLandsWhereTheServerPutsIt) {
    const int id = openConversation();
    message(id, 1, "before");
    run(chat->loadMessages());
    provoke(Provoked::serverError, "/sendChatMessage");
    run(chat->sendChatMessage("retried", id));
    const std::string tempId = chat->state().failedMessageIds.at(0);
    link().postAgentMessage(id, kAgent, QStringLiteral("arrived meanwhile"));
    ASSERT_TRUE(waitUntil([&] { return thread().size() == 3; }));

    // Before the retry the thread is before, retried, arrived meanwhile. Swapping the echo in
    // place, as for a first send, would keep that order; a retried message moves behind what
    // arrived in between, which matches the server's order.
    run(chat->retrySendChatMessage(tempId));
    ASSERT_TRUE(waitUntil([&] { return std::none_of(thread().begin(), thread().end(), temporary); }));
    std::vector<std::string> shown;
    for (const auto& message : thread()) {
        shown.push_back(message.content);
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"before", "arrived meanwhile", "retried"}));

    // A reload shows the same order.
    chat->clearSelectedConversation();
    chat->selectConversation(chat->state().conversations.at(id));
    run(chat->loadMessages());
    std::vector<std::string> reloaded;
    for (const auto& message : thread()) {
        reloaded.push_back(message.content);
    }
    EXPECT_EQ(reloaded, shown);
}

// The next page of a thread that was empty is the newest again: it brings the stored message before its
// echo. The echo then leaves one copy of it, under its server id.
TEST_F(ChatSendingTest, AnEchoAfterAPageBroughtTheMessageLeavesOneCopy) {
    const int id = openConversation();
    link().sendEcho = SendEcho::held;
    run(chat->sendChatMessage("sent once", id));
    run(chat->loadMessages());
    // The copies have different ids, one text and one number, so merging the page cannot see them
    // as the same message.
    ASSERT_EQ(thread().size(), 2u) << "the optimistic message and the page's copy";
    link().releaseHeldEchoes();
    ASSERT_TRUE(waitUntil([&] { return std::none_of(thread().begin(), thread().end(), temporary); }));
    // The wait above is satisfied with one stored copy or with two, as it only asks that no
    // temporary id is left. The count after settling tells these apart.
    settle();
    ASSERT_EQ(thread().size(), 1u);
    EXPECT_EQ(thread().front().content, "sent once");
}

// A file whose content comes slowly (a pipe) is read while the event loop goes on.
TEST_F(ChatSendingTest, FilesAreReadOffTheUiThread) {
    const int id = openConversation();
    link().sendEcho = SendEcho::none;
    const QString pipe = folder.filePath(QStringLiteral("slow.bin"));
    // Opening a pipe for reading blocks until someone opens it for writing, and the writer below
    // does that only after the event loop has run. Reading on the loop's own thread would
    // therefore stall it.
    ASSERT_EQ(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);

    std::mutex mutex;
    std::condition_variable loopRan;
    bool ran = false;
    // Set on the writer thread and read here only after join, so it needs no lock at that point.
    bool ranBeforeTheContent = false;
    std::thread writer([&] {
        {
            std::unique_lock<std::mutex> lock(mutex);
            // Only bounds a failing run: a loop that cannot run never wakes it.
            ranBeforeTheContent = loopRan.wait_for(lock, std::chrono::seconds(20), [&] { return ran; });
        }
        QFile out(pipe);
        if (out.open(QIODevice::WriteOnly)) {
            out.write("slow content");
        }
    });
    std::vector<PickedFile> files{{pipe, QStringLiteral("slow.bin"), 12, std::nullopt}};
    auto sending = chat->sendChatMessage("", id, files);
    // The timer can fire only when run turns the event loop, at which time the send is already
    // under way.
    QTimer::singleShot(0, [&] {
        std::lock_guard<std::mutex> lock(mutex);
        ran = true;
        loopRan.notify_all();
    });
    run(std::move(sending));
    writer.join();
    EXPECT_TRUE(ranBeforeTheContent);
    ASSERT_FALSE(sent("/sendChatMessage").empty());
    EXPECT_EQ(sent("/sendChatMessage").back().parts.back().bytes, QByteArray("slow content"));
    EXPECT_TRUE(temporary(thread().back()));
}

}  // namespace
}  // namespace tandrell::chat::testkit
