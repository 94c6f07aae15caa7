/*
 * Fills the test double with conversations for demos and for bulk runs, and can make it answer
 * what the client sends. Messages are built as JSON dated back from the store's clock and added
 * through the store, while pictures, sound, documents and video go into the server's media first,
 * because an attachment takes its size and type from the file found there. Agents are named before
 * their messages are built, since each message carries its sender's name as text. The automatic
 * answer runs later, from a timer started by an incoming send request.
 */
#include "demo_content.h"

#include "api_server.h"
#include "demo_media.h"

#include <QtCore/QPointer>
#include <QtCore/QSize>
#include <QtCore/QTimer>
#include <QtGui/QColor>

namespace tandrell::testkit {
namespace {

constexpr qint64 kMinute = 60;
constexpr qint64 kHour = 60 * kMinute;
constexpr qint64 kDay = 24 * kHour;

// ISO text with milliseconds, the same form in which newestFirst reads createdAt back when it
// sorts conversations.
std::string agoText(const ApiStore& store, qint64 seconds) {
    return store.now().addSecs(-seconds).toString(Qt::ISODateWithMs).toStdString();
}

Json agentMessage(ApiStore& store, int agentId, const std::string& content, qint64 ago) {
    return Json{{"content", content},       {"createdAt", agoText(store, ago)},
                {"isRead", false},          {"isDelivered", true},
                {"senderAgentId", agentId}, {"senderUserName", store.nameOf(agentId, "agent ").toStdString()},
                {"messageType", "text"}};
}

// The client's own message at a delivery stage: "sent", "delivered" or "read".
Json clientMessage(ApiStore& store, int clientId, const std::string& content, qint64 ago, const char* stage) {
    const Account* account = store.account(clientId);
    // Turned into a std::string so that == compares the text; on two char pointers it would
    // compare addresses. "sent" sets neither flag, "delivered" sets isDelivered, and "read" sets
    // both.
    const std::string reached = stage;
    return Json{{"content", content},
                {"createdAt", agoText(store, ago)},
                {"isRead", reached == "read"},
                {"isDelivered", reached != "sent"},
                {"senderClientId", clientId},
                {"senderClientName", account ? account->name.toStdString() : std::string()},
                {"messageType", "text"}};
}

Json picture(ApiServer& server, const QString& name, QColor color) {
    server.media().putImage(name, QSize(96, 96), color);
    return Json{{"uploadedFileName", name.toStdString()},
                {"originalFileName", name.toStdString()},
                {"fileUrl", (server.baseUrl() + MediaFiles::path(name)).toStdString()}};
}

// An attachment of a file the double serves under "/media/<name>".
Json attachment(ApiServer& server, const QString& name, const char* type) {
    // Put the file into the media before calling this: for a name not found there the attachment
    // gets size 0 and an empty MIME type, though its address is built all the same.
    const ServedMedia* file = server.media().find(name);
    const std::string url = (server.baseUrl() + MediaFiles::path(name)).toStdString();
    return Json{{"name", name.toStdString()},
                {"size", file ? double(file->bytes.size()) : 0.0},
                {"type", type},
                {"fileUrl", url},
                {"url", url},
                {"mimeType", file ? file->contentType.toStdString() : std::string()},
                {"uploadName", name.toStdString()}};
}

Json mediaMessage(Json message, Json media, const std::string& caption = {}) {
    message["messageType"] = "media";
    // Json::array states that a list with one element is meant; plain braces around a single Json
    // value may be taken as a copy of that value.
    message["media"] = Json::array({std::move(media)});
    if (!caption.empty())
        message["caption"] = caption;
    return message;
}

// The agent's attachments near the end of the long thread: a voice note, a picture, a document and a video
// (left out when GStreamer cannot make one).
void seedAttachments(ApiServer& server, int conversationId, qint64 ago) {
    ApiStore& store = server.store();
    MediaFiles& media = server.media();
    // Takes an age in seconds, so a smaller number is a later message. With the 20 minutes
    // seedThread passes, the four attachments are 20, 19, 18 and 17 minutes old; an age below
    // three minutes would date the video into the future.
    const auto fromDana = [&](qint64 at) {
        return agentMessage(store, kDemoAgentDana, "", at);
    };
    const QString voice = QStringLiteral("voice_note_dana.wav");
    media.put(voice, {demoVoiceNote(std::chrono::seconds(7)), "audio/wav"});
    store.addMessage(conversationId, mediaMessage(fromDana(ago), attachment(server, voice, "audio")));

    const QString picture = QStringLiteral("sync-settings.png");
    media.putImage(picture, QSize(800, 500), QColor(0x6A, 0x5A, 0xCD));
    store.addMessage(conversationId,
                     mediaMessage(fromDana(ago - kMinute), attachment(server, picture, "image"),
                                  "This is where the *Restart sync* button lives."));

    const QString report = QStringLiteral("sync-report.pdf");
    media.put(report,
              {demoDocument(QStringLiteral("Sync report: all 1,204 items synced.")), "application/pdf"});
    store.addMessage(conversationId,
                     mediaMessage(fromDana(ago - 2 * kMinute), attachment(server, report, "document"),
                                  "Your sync report."));

    // Made last, so returning here leaves the other three attachments in place.
    const QByteArray video = demoVideo();
    if (video.isEmpty())
        return;
    const QString clip = QStringLiteral("restart-sync.webm");
    const QString still = QStringLiteral("restart-sync-still.png");
    media.put(clip, {video, "video/webm"});
    media.putImage(still, QSize(320, 180), QColor(0x22, 0x22, 0x33));
    Json tile = attachment(server, clip, "video");
    tile["thumbnailUrl"] = (server.baseUrl() + MediaFiles::path(still)).toStdString();
    store.addMessage(conversationId, mediaMessage(fromDana(ago - 3 * kMinute), std::move(tile),
                                                  "A short clip of the restart."));
}

// A thread of more than one page, with the kinds of content a bubble shows, the agent's attachments and a
// late reply quoting the first message.
void seedThread(ApiServer& server, int conversationId, int clientId) {
    ApiStore& store = server.store();
    // The lines at the same index in both lists form a question and its answer. The lists must
    // have the same length, and round % 4 below must match it.
    const char* agentLines[] = {
        "Hello! I'm Dana from support. How can I help today?",
        "Could you run this and send me what it prints?\n```sh\ntandrell --version\n```",
        "Thanks. The *sync* service needs a restart: open _Settings_, then `Restart sync`.",
        "That usually takes under a minute.",
    };
    const char* clientLines[] = {
        "Hi, my messages stopped syncing this morning.",
        "It prints 2.4.1",
        "Done, it is syncing again.",
        "Great, thank you!",
    };
    constexpr int kRounds = 20;
    int first = 0;
    for (int round = 0; round < kRounds; ++round) {
        // Round 0 asks 20 * 20 + 30 = 430 minutes ago and the last round 50 minutes ago, each
        // answered five minutes later. The newest answer is thus 45 minutes old, which keeps the
        // attachments from 20 minutes on, the reply at 10 and the closing line at 70 seconds in
        // time order.
        const qint64 base = (kRounds - round) * 20 * kMinute + 30 * kMinute;
        const int line = round % 4;
        const Message& asked =
            store.addMessage(conversationId, agentMessage(store, kDemoAgentDana, agentLines[line], base));
        // The id is kept instead of the reference, so the later lookup doesn't depend on a message
        // staying in place while more are added.
        if (round == 0)
            first = asked.id;
        store.addMessage(conversationId,
                         clientMessage(store, clientId, clientLines[line], base - 5 * kMinute, "read"));
    }
    seedAttachments(server, conversationId, 20 * kMinute);
    Json reply = clientMessage(store, clientId, "Back to your first question: it was the sync, all good now.",
                               10 * kMinute, "read");
    // Seeding goes straight to the store and so misses the quote() step of a real send; the reply
    // fields are therefore filled in by hand from the first message.
    const Json& quoted = store.message(first)->json;
    reply["replyToMessageId"] = first;
    reply["replyToMessageContent"] = quoted["content"];
    reply["replyToMessageType"] = "text";
    reply["replyToSenderAgentId"] = kDemoAgentDana;
    reply["replyToSenderUserName"] = quoted["senderUserName"];
    store.addMessage(conversationId, std::move(reply));
    store.addMessage(conversationId, agentMessage(store, kDemoAgentDana,
                                                  "Let me know if anything else comes up.", kMinute + 10));
}

}  // namespace

void seedDemoContent(ApiServer& server, int clientId) {
    ApiStore& store = server.store();
    store.nameAgent(kDemoAgentDana, QStringLiteral("Dana Whitfield"));
    store.nameAgent(kDemoAgentLee, QStringLiteral("Lee Okafor"));
    store.nameAgent(kDemoAgentSam, QStringLiteral("Sam Rivera"));

    // The last messages are 800 days, 200 days, 3 days, 40 minutes, 2 hours, 5 minutes and 70
    // seconds old, in the order the conversations are added. Sam's is newer than Dana's though
    // added earlier, so sorting by time and keeping the added order give visibly different lists.
    const int onboarding =
        store.addConversation(QStringLiteral("Onboarding"), {clientId}, {kDemoAgentLee}, true);
    store.addMessage(onboarding, agentMessage(store, kDemoAgentLee, "Welcome aboard!", 800 * kDay));
    store.conversation(onboarding)->pinnedBy[clientId] = true;
    store.conversation(onboarding)->mutedBy[clientId] = true;

    // Neither a name nor an agent: the case in which a title has nothing to be made from, and in
    // which answerClientSends falls back to Dana.
    const int unnamed = store.addConversation(QString(), {clientId}, {});
    store.addMessage(unnamed, clientMessage(store, clientId, "Hello? Is anyone there?", 200 * kDay, "sent"));

    const int lee = store.addConversation(QString(), {clientId}, {kDemoAgentLee});
    store.addMessage(lee, agentMessage(store, kDemoAgentLee,
                                       "Please restart the `sync` service and *try again*.", 3 * kDay));
    // Set directly and unrelated to the one message in this conversation; it gives the list a
    // four-digit count to show.
    store.conversation(lee)->unreadBy[clientId] = 1200;

    const int sam = store.addConversation(QString(), {clientId}, {kDemoAgentSam});
    store.conversation(sam)->agentPictures[kDemoAgentSam] =
        picture(server, QStringLiteral("demo-sam.png"), QColor(0xE0, 0x8A, 0x3C));
    server.media().putImage(QStringLiteral("demo-screen.png"), QSize(640, 400), QColor(0x4F, 0x8E, 0xD8));
    Json shot = attachment(server, QStringLiteral("demo-screen.png"), "image");
    // Changes the displayed name alone; the addresses and uploadName still point to
    // demo-screen.png.
    shot["name"] = "screen.png";
    const Json photo =
        mediaMessage(clientMessage(store, clientId, "", 40 * kMinute, "delivered"), std::move(shot));
    store.addMessage(sam, photo);

    const int dana = store.addConversation(QString(), {clientId}, {kDemoAgentDana});
    store.addMessage(
        dana, agentMessage(store, kDemoAgentDana, "Is the export working now?", 2 * kHour + 10 * kMinute));
    store.addMessage(dana, clientMessage(store, clientId, "Thanks, that worked!", 2 * kHour, "read"));
    store.conversation(dana)->mutedBy[clientId] = true;

    const int billing = store.addConversation(QStringLiteral("Billing Team"), {clientId},
                                              {kDemoAgentDana, kDemoAgentLee, kDemoAgentSam}, true);
    store.conversation(billing)->profilePicture =
        picture(server, QStringLiteral("demo-billing.png"), QColor(0x2E, 0x9E, 0x6B));
    store.addMessage(
        billing, agentMessage(store, kDemoAgentLee, "Your invoice for *March* is attached.", 5 * kMinute));
    store.conversation(billing)->unreadBy[clientId] = 2;
    store.conversation(billing)->pinnedBy[clientId] = true;

    const int support = store.addConversation(QString(), {clientId}, {kDemoAgentDana});
    seedThread(server, support, clientId);
}

// Each call adds a further connection, so calling it twice for one server gives two answers per
// message.
void answerClientSends(ApiServer& server, std::chrono::milliseconds delay) {
    QObject::connect(&server, &ApiServer::requestReceived, &server, [&server, delay](const QString& path) {
        if (path != QLatin1String("/sendChatMessage") || server.requests().empty())
            return;
        // The id comes from the form parts of the newest recorded request, so the request has to
        // be recorded before the signal is emitted. Without a usable part the id stays 0, and no
        // answer is posted unless a conversation has that id.
        int conversationId = 0;
        for (const auto& part : server.requests().back().parts) {
            if (part.name == QLatin1String("conversationId"))
                conversationId = QString::fromUtf8(part.bytes).toInt();
        }
        QPointer<ApiServer> alive(&server);
        // Even with a delay of 0 the timer fires from the event loop and not inside the signal.
        // The conversation is looked up again by id at that point, so no pointer into the store is
        // held during the wait.
        QTimer::singleShot(delay, &server, [alive, conversationId] {
            const Conversation* conversation = alive ? alive->store().conversation(conversationId) : nullptr;
            if (conversation == nullptr)
                return;
            const int agent =
                conversation->agentIds.empty() ? kDemoAgentDana : conversation->agentIds.front();
            alive->realtimeLink().postAgentMessage(conversationId, agent,
                                                   QStringLiteral("Thanks for your message! I'm on it."));
        });
    });
}

BulkSeed seedBulk(ApiStore& store, int clientId, int conversations, int threadMessages) {
    BulkSeed seed;
    // Reserves one minute per message plus one, so everything lies in the past. With 3
    // conversations and 4 thread messages the start is 8 minutes ago, the conversations take
    // minutes 0 to 2, the thread takes 3 to 6, and the last line is 2 minutes old.
    const QDateTime start = store.now().addSecs(-(conversations + threadMessages + 1) * kMinute);
    const auto at = [&](qint64 minute) {
        return start.addSecs(minute * kMinute).toString(Qt::ISODateWithMs).toStdString();
    };
    for (int i = 0; i < conversations; ++i) {
        const int id =
            store.addConversation(QStringLiteral("Conversation %1").arg(i + 1), {clientId}, {kDemoAgentDana});
        store.addMessage(id, Json{{"content", "Message " + std::to_string(i + 1)},
                                  {"createdAt", at(i)},
                                  {"isRead", false},
                                  {"isDelivered", true},
                                  {"senderAgentId", kDemoAgentDana},
                                  {"messageType", "text"}});
        seed.conversationIds.push_back(id);
    }
    // Without conversations there is nowhere to put the thread, so threadMessages is ignored and
    // threadId keeps its initial value.
    if (seed.conversationIds.empty())
        return seed;
    // The last conversation also has the latest opening message, so the lines added to it continue
    // in time order. It ends up with threadMessages + 1 messages.
    seed.threadId = seed.conversationIds.back();
    for (int i = 0; i < threadMessages; ++i) {
        const bool own = i % 3 == 1;
        Json message{
            {"content", "Line " + std::to_string(i + 1) + (i % 7 == 0 ? " with *bold* and `code`" : "")},
            {"createdAt", at(conversations + i)},
            {"isRead", own},
            {"isDelivered", true},
            {"messageType", "text"}};
        if (own)
            message["senderClientId"] = clientId;
        else
            message["senderAgentId"] = kDemoAgentDana;
        store.addMessage(seed.threadId, std::move(message));
    }
    return seed;
}

}  // namespace tandrell::testkit
