// The message actions against the real chat engine, the API double and the real-time double it runs.
#include "chat/engine/tests/chat_fixture.h"
#include "chat/screens/actions/forward_picker.h"
#include "chat/screens/actions/message_actions.h"
#include "chat/screens/actions/reaction_picker.h"
#include "chat/screens/bubble/tests/bubble_fixture.h"
#include "platform/ui/floating_notice_host.h"
#include "platform/ui/media_fetcher.h"

#include <gtest/gtest.h>
#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QScopeGuard>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>

namespace tandrell::chat::testkit {
namespace {

using core::models::JsonValue;
using platform::ui::AnchoredMenu;
using screens::CopyOutcome;

// What the copy wrote, in place of the clipboard.
struct RecordingClipboard {
    // When set, the three sink functions still record what they were given but answer false, so a
    // test sees both the attempted copy and the failure path.
    bool fails = false;
    QString text;
    QByteArray bytes;
    QString filePath;
    // Shared by the image and file copies. No copy resets the fields it does not write, so a value
    // from an earlier copy stays readable after a later one of another kind.
    QString name;
    // The functions capture `this` and write into this object's fields, so the struct must stay in
    // place and outlive each sink taken from it.
    screens::ClipboardSink sink() {
        screens::ClipboardSink sink;
        sink.copyText = [this](const QString& t) {
            text = t;
            return !fails;
        };
        sink.copyImageBytes = [this](const QByteArray& b, const QString&, const QString& n) {
            bytes = b;
            name = n;
            return !fails;
        };
        sink.copyFile = [this](const QString& path, const QString& n) {
            filePath = path;
            name = n;
            // The file is read at the moment of copying, so a test can compare the contents and
            // not just the path. A file that can't be opened gives empty bytes but does not by
            // itself make the copy fail.
            QFile file(path);
            bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
            return !fails;
        };
        return sink;
    }
};

// Runs the message actions over the engine from ChatFixture, with a shown view, a media fetcher on
// a temporary directory and a recording clipboard. SetUp makes only the fetcher; a test calls
// openWith() before it uses `view`, `actions` or `ids`.
class MessageActionsEngineTest : public ChatFixture {
protected:
    void SetUp() override {
        ChatFixture::SetUp();
        ASSERT_TRUE(cache.isValid());
        // Each test gets its own cache directory, so a file fetched by one test can't stand in for
        // a download that another one counts.
        fetcher = std::make_unique<platform::ui::MediaFetcher>(cache.filePath("media"));
    }
    // The view and the actions it owns go before the base teardown, because the actions were built
    // on the base fixture's engine. The raw pointer is cleared first so that it never dangles.
    void TearDown() override {
        actions = nullptr;
        view.reset();
        ChatFixture::TearDown();
    }

    // Stores the conversation and its messages on the server side, then signs in, subscribes,
    // opens the conversation, loads it and builds the view. The messages read "hello 0", "hello 1"
    // and so on, and their ids land in `ids` in that order. With 0 the conversation is empty, for
    // tests that send their own message.
    int openWith(int messages) {
        conversationId = conversation(QStringLiteral("support"));
        for (int i = 0; i < messages; ++i)
            ids.push_back(message(conversationId, i + 1, "hello " + std::to_string(i)));
        signIn();
        run(chat->activateConversations(true));
        // Real-time updates announced before the subscription stands could be missed, so the tests
        // start only after it. This is an EXPECT because gtest's fatal ASSERT needs a function
        // returning void.
        EXPECT_TRUE(waitUntil([&] { return subscribed(conversationId); }));
        open(conversationId);
        run(chat->loadMessages());
        makeView();
        return conversationId;
    }
    // Kept apart from openWith() and returning void so that it can use ASSERT. The host is filled
    // completely before it is handed to MessageActions.
    void makeView() {
        view = std::make_unique<QWidget>();
        view->resize(800, 600);
        notices = new platform::ui::FloatingNoticeHost(view.get());
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        screens::MessageActionsHost host;
        host.view = view.get();
        host.clientId = [this] {
            return std::int64_t(accountId);
        };
        // Replies and edits are recorded as copies, which stay valid when the engine later changes
        // its message list.
        host.startReply = [this](const GetChatMessagesItem& m) {
            replied.push_back(m);
        };
        host.startEdit = [this](const GetChatMessagesItem& m) {
            edited.push_back(m);
        };
        host.clipboard = clipboard.sink();
        host.fetcher = fetcher.get();
        actions = new screens::MessageActions(*chat, host);
        // No context object is given, so the connection lasts as long as `actions`. The captured
        // fixture outlives it, since TearDown drops the view first.
        QObject::connect(actions, &screens::MessageActions::noticeShown,
                         [this](const QString& text) { shownNotices.push_back(text); });
    }
    // Finds a message in the list the engine currently shows, or gives null when it isn't there.
    // The pointer leads into the engine's state, so look it up again after anything that may
    // change the list.
    const GetChatMessagesItem* shown(const JsonValue& id) {
        for (const auto& m : chat->state().selectedConversationMessages) {
            if (m.id == id)
                return &m;
        }
        return nullptr;
    }
    // Throws instead of returning null so that it can be used inside expressions and wait
    // conditions; the exception fails the test. The reference has the same short life as the
    // pointer from shown(), so tests that go on to change the message take a copy.
    const GetChatMessagesItem& shownId(int id) {
        const auto* m = shown(JsonValue{Json(id)});
        if (!m)
            throw std::runtime_error("not shown");
        return *m;
    }
    // Chooses the row with `value` of an open menu by clicking it.
    static void choose(AnchoredMenu* menu, const QString& value) {
        // A fatal failure here, or the FAIL below, ends only this helper. The calling test runs
        // on, so its own checks must show that the choice took effect.
        ASSERT_NE(menu, nullptr);
        for (int i = 0; i < menu->entries().size(); ++i) {
            if (menu->entries()[i].value == value) {
                // Row rectangles are used in the card's coordinates, so the click goes to the card
                // and not to the menu around it.
                QTest::mouseClick(menu->card(), Qt::LeftButton, {}, menu->rowRect(i).center());
                return;
            }
        }
        FAIL() << "no row " << value.toStdString();
    }
    // Dividers appear as "|", so a comparison also checks where the groups are split, as in copy,
    // |, retry, discard.
    static QStringList valuesOf(AnchoredMenu* menu) {
        QStringList out;
        for (const auto& entry : menu->entries())
            out.push_back(entry.divider ? QStringLiteral("|") : entry.value);
        return out;
    }
    // Builds a message that the server has never seen. That is enough for copying, which works
    // from the message it is given.
    GetChatMessagesItem mediaMessage(std::vector<core::models::GetChatMessagesItemMedia> media) {
        GetChatMessagesItem m;
        m.id = Json(1);
        m.messageType = "media";
        m.media = std::move(media);
        return m;
    }
    // Any type other than "image" is given the PDF mime type. An empty `url` leaves the field
    // unset, which is the case of an attachment with no address.
    static core::models::GetChatMessagesItemMedia attachment(const std::string& name, const std::string& type,
                                                             const QString& url) {
        core::models::GetChatMessagesItemMedia a;
        a.name = name;
        a.type = type;
        a.mimeType = type == "image" ? "image/png" : "application/pdf";
        if (!url.isEmpty())
            a.url = url.toStdString();
        return a;
    }
    // Only forms the address on the test server. The content has to be put there separately; an
    // address without content serves to show that no request is made.
    QString mediaUrl(const QString& name) const {
        return server.baseUrl() + tandrell::testkit::MediaFiles::path(name);
    }
    // Calls the copy function directly and waits for its outcome, going past MessageActions, so no
    // notice is recorded in `shownNotices`.
    CopyOutcome copy(const GetChatMessagesItem& m) {
        return run(screens::copyMessageContent(m, clipboard.sink(), *fetcher, logger));
    }

    // Connects a picker to the real engine, so that what it sends can be read from the server's
    // recorded requests.
    screens::ForwardPicker::Forward forward() {
        return [this](std::int64_t id, std::vector<std::int64_t> to) {
            return chat->forwardMessage(id, std::move(to));
        };
    }

    // Declared before the fetcher: members are destroyed in reverse order, so the fetcher is gone
    // before the directory is removed.
    QTemporaryDir cache;
    std::unique_ptr<platform::ui::MediaFetcher> fetcher;
    std::unique_ptr<QWidget> view;
    platform::ui::FloatingNoticeHost* notices = nullptr;
    // Owned through the view and destroyed with it, so it must be set to null wherever the view is
    // reset.
    screens::MessageActions* actions = nullptr;
    RecordingClipboard clipboard;
    std::vector<GetChatMessagesItem> replied, edited;
    std::vector<QString> shownNotices;
    int conversationId = 0;
    // Server ids of the messages made by openWith(), oldest first.
    std::vector<int> ids;
};

// Follows one pick all the way round: the click, the posted request, the reaction in the engine's
// state, and the mark in the next picker.
TEST_F(MessageActionsEngineTest, APickedReactionIsPostedAndThePillsComeFromTheAnswer) {
    openWith(1);
    AnchoredMenu* picker = actions->openReactionPicker(shownId(ids[0]), view->mapToGlobal(QPoint(400, 300)));
    ASSERT_NE(picker, nullptr);
    auto* row = picker->card()->findChild<screens::ReactionPickerRow*>();
    ASSERT_NE(row, nullptr);
    // Button 1 is the heart, the second of the quick reactions. It is two code points, U+2764 and
    // U+FE0F, and the checks below expect both in the request and in the map.
    QTest::mouseClick(row->buttons()[1], Qt::LeftButton);
    EXPECT_EQ(AnchoredMenu::current(view.get()), nullptr) << "the picker closes before the reaction goes out";
    // The map starts empty and fills only after the exchange with the server, hence the wait. The
    // message is looked up anew on each try because the engine may have replaced it.
    ASSERT_TRUE(waitUntil([&] { return !shownId(ids[0]).reactionsMap.empty(); }));
    const auto posted = sent("/reactOnClientChatMessage");
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].json->at("emoji").get<std::string>(), "\u2764\uFE0F");
    EXPECT_EQ(posted[0].json->at("messageId").get<int>(), ids[0]);
    EXPECT_EQ(shownId(ids[0]).reactionsMap.begin()->first, "\u2764\uFE0F");
    // The reactor comes back named, so the pill's tooltip names the client.
    const auto& reactors = shownId(ids[0]).reactionsMap.begin()->second.reactors;
    ASSERT_EQ(reactors.size(), 1u);
    EXPECT_EQ(reactors[0].name, store().account(accountId)->name.toStdString());

    // The own reaction is marked in the next picker.
    picker = actions->openReactionPicker(shownId(ids[0]), view->mapToGlobal(QPoint(400, 300)));
    row = picker->card()->findChild<screens::ReactionPickerRow*>();
    EXPECT_FALSE(row->buttons()[0]->selected());
    EXPECT_TRUE(row->buttons()[1]->selected());
    // Closed by hand because nothing was chosen in this second picker.
    picker->close();
}

TEST_F(MessageActionsEngineTest, AnAgentsReactionUpdateReachesThePillsData) {
    openWith(1);
    auto* stored = store().message(ids[0]);
    ASSERT_NE(stored, nullptr);
    // This changes the server's record only; the client learns of it through the announcement
    // below. The order is chosen on purpose: 😮 (U+1F62E) comes before 👍 (U+1F44D) here, while a
    // sorted map would put 👍 first.
    stored->json["reactionsMap"] =
        Json::parse(R"({"😮": {"count": 1, "reactors": [{"agentId": 900, "name": "Zed"}]},
                                                  "👍": {"count": 2, "reactors": []}})");
    link().announceReactions(*stored);
    ASSERT_TRUE(waitUntil([&] { return shownId(ids[0]).reactionsMap.size() == 2; }));
    EXPECT_EQ(shownId(ids[0]).reactionsMap.begin()->first, "😮") << "map order is kept, not sorted";
}

TEST_F(MessageActionsEngineTest, AMessageStillBeingSentSendsNothingFromServerIdActions) {
    openWith(0);
    // With no echo for the sent message it keeps its temporary id, a JSON string instead of a
    // number. The assertion below makes sure of that before anything is concluded from it.
    link().sendEcho = tandrell::testkit::RealtimeLink::SendEcho::none;
    run(chat->sendChatMessage("pending", conversationId));
    const GetChatMessagesItem pending = chat->state().selectedConversationMessages.back();
    ASSERT_TRUE(pending.id.json().is_string());
    EXPECT_EQ(actions->openReactionPicker(pending, QPoint()), nullptr);
    // The calls go straight to the actions, past the menu, so they show that each action checks
    // the id itself and does not rely on its row being absent.
    actions->reactWith(pending, QStringLiteral("👍"));
    for (const char* value : {"react", "reply", "forward", "edit", "delete"}) {
        actions->perform(QString::fromLatin1(value), pending, QPoint());
    }
    AnchoredMenu* menu = actions->openContextMenu(pending, view->mapToGlobal(QPoint(10, 10)));
    // The menu still opens for a pending message, with just the rows that need no server id.
    EXPECT_EQ(valuesOf(menu), (QStringList{"copy", "info"}));
    menu->close();
    // A count taken at once would read 0 even with a request still on its way, so pending work
    // gets time to finish first.
    settle();
    EXPECT_EQ(count("/reactOnClientChatMessage"), 0u);
    EXPECT_EQ(count("/deleteChatMessage"), 0u);
    EXPECT_EQ(count("/forwardClientChatMessage"), 0u);
    EXPECT_TRUE(replied.empty());
    EXPECT_TRUE(edited.empty());
}

TEST_F(MessageActionsEngineTest, DeleteGoesOutAtOnceWithoutAQuestionAndEditReachesTheView) {
    openWith(2);
    // The stored message counts as an agent's until its sender is swapped for the signed-in
    // client. Both fields have to change, or it would have two senders.
    store().message(ids[1])->json["senderClientId"] = accountId;
    store().message(ids[1])->json.erase("senderAgentId");
    // The list loaded by openWith() still holds the old sender. Closing the conversation,
    // selecting it again and loading fetches the changed record.
    chat->clearSelectedConversation();
    chat->selectConversation(chat->state().conversations.at(conversationId));
    run(chat->loadMessages());
    // A copy, used for both menus. Its content is out of date after the edit, but the actions need
    // its id and sender, which stay the same.
    const GetChatMessagesItem own = shownId(ids[1]);
    ASSERT_EQ(own.senderClientId, accountId);

    AnchoredMenu* menu = actions->openContextMenu(own, view->mapToGlobal(QPoint(100, 100)));
    EXPECT_EQ(valuesOf(menu),
              (QStringList{"reply", "react", "forward", "copy", "info", "|", "edit", "delete"}));
    choose(menu, QStringLiteral("edit"));
    // Choosing "edit" only hands the message to the view's startEdit. No text has been entered
    // yet, so the test makes the engine's edit call itself.
    ASSERT_EQ(edited.size(), 1u);
    EXPECT_EQ(edited[0].id, own.id);
    run(chat->editMessage(std::nullopt, ids[1], "changed"));
    EXPECT_EQ(shownId(ids[1]).content, "changed");

    menu = actions->openContextMenu(own, view->mapToGlobal(QPoint(100, 100)));
    choose(menu, QStringLiteral("delete"));
    EXPECT_EQ(AnchoredMenu::current(view.get()), nullptr) << "nothing is asked";
    // The row leaves the list asynchronously. Once it has gone, exactly one request must have been
    // made and no notice shown.
    ASSERT_TRUE(waitUntil([&] { return shown(JsonValue{Json(ids[1])}) == nullptr; }));
    EXPECT_EQ(count("/deleteChatMessage"), 1u);
    EXPECT_TRUE(shownNotices.empty());
}

TEST_F(MessageActionsEngineTest, AFailedSendIsRetriedAndDiscardedFromTheMenu) {
    openWith(0);
    provoke(Provoked::serverError, "/sendChatMessage");
    run(chat->sendChatMessage("retry me", conversationId));
    ASSERT_EQ(chat->state().failedMessageIds.size(), 1u);
    GetChatMessagesItem failed = chat->state().selectedConversationMessages.back();
    AnchoredMenu* menu = actions->openContextMenu(failed, view->mapToGlobal(QPoint(50, 50)));
    EXPECT_EQ(valuesOf(menu), (QStringList{"copy", "|", "retry", "discard"}));
    // Rows are counted with the divider: copy is 0, the divider 1, retry 2 and discard 3.
    EXPECT_EQ(menu->rowColor(3), menu->look().destructive);
    // The failed attempt is already in this count, so the retry is checked as exactly one request
    // more.
    const std::size_t sends = count("/sendChatMessage");
    choose(menu, QStringLiteral("retry"));
    ASSERT_TRUE(waitUntil([&] { return count("/sendChatMessage") == sends + 1; }));
    ASSERT_TRUE(waitUntil([&] { return chat->state().failedMessageIds.empty(); }));
    // The retried message must have its numeric server id before the next send, so that back()
    // below can only mean the new message.
    ASSERT_TRUE(
        waitUntil([&] { return chat->state().selectedConversationMessages.back().id.json().is_number(); }));

    provoke(Provoked::serverError, "/sendChatMessage");
    run(chat->sendChatMessage("drop me", conversationId));
    failed = chat->state().selectedConversationMessages.back();
    // Taken after the failed send, so that only requests caused by discarding could raise the
    // number.
    const std::size_t before = server.requests().size();
    choose(actions->openContextMenu(failed, view->mapToGlobal(QPoint(50, 50))), QStringLiteral("discard"));
    // Checked without waiting: discarding changes the engine's state within the click itself.
    EXPECT_TRUE(chat->state().failedMessageIds.empty());
    EXPECT_EQ(shown(failed.id), nullptr);
    EXPECT_EQ(server.requests().size(), before) << "discarding asks nothing";
}

TEST_F(MessageActionsEngineTest, ForwardSendsTheTargetsInSelectionOrderAndReportsTheCount) {
    openWith(1);
    const int a = conversation(QStringLiteral("Alpha"));
    const int b = conversation(QStringLiteral("Beta"));
    const int c = conversation(QStringLiteral("Gamma"));
    // The three conversations were added on the server after the first load, so the client has to
    // load the list again to offer them.
    run(chat->loadConversations(false));
    const auto targets = screens::forwardTargets(chat->state());
    ASSERT_EQ(targets.size(), 3u) << "the open conversation is left out";
    struct Case {
        std::vector<int> chosen;
        QString notice;
    };
    // The first case picks Gamma, Alpha, Beta, which is neither the order of creation nor of the
    // alphabet, so a picker that sorted its targets would fail. The second shows that a single
    // target gives the notice without a number.
    for (const Case& k : {Case{{c, a, b}, "messageForwarded (3)"}, Case{{b}, "messageForwarded"}}) {
        int closed = 0;
        std::optional<std::size_t> reported;
        // The two callbacks write to locals declared before the picker, which therefore outlive
        // it.
        screens::ForwardPicker picker(
            targets, shownId(ids[0]), forward(), [&] { ++closed; }, [&](std::size_t n) { reported = n; });
        for (int id : k.chosen) picker.toggle(id);
        run(picker.send());
        EXPECT_EQ(closed, 1);
        // Fatal on purpose, because the next line dereferences the optional.
        ASSERT_EQ(reported, k.chosen.size());
        EXPECT_EQ(screens::forwardedNotice(QStringLiteral("messageForwarded"), *reported), k.notice);
        // Requests pile up over the cases, so the last one belongs to this round.
        const Json body = *sent("/forwardClientChatMessage").back().json;
        EXPECT_EQ(body.at("targetConversationIds").get<std::vector<int>>(), k.chosen);
        EXPECT_EQ(body.at("messageId").get<int>(), ids[0]);
    }
}

// A chip's name is readable on its pale ground, also under the theme's white text for raised buttons.
TEST_F(MessageActionsEngineTest, AChipsNameIsDrawnInTheTextColour) {
    openWith(1);
    const int a = conversation(QStringLiteral("Alpha Team"));
    run(chat->loadConversations(false));
    screens::ForwardPicker picker(
        screens::forwardTargets(chat->state()), shownId(ids[0]), forward(), [] {}, [](std::size_t) {});
    // The theme sets the application's palette so.
    const QPalette before = QApplication::palette();
    QPalette themed = before;
    // The two colours are opposites, so a chip that took ButtonText would be drawn white and leave
    // no dark pixels to count.
    themed.setColor(QPalette::ButtonText, Qt::white);
    themed.setColor(QPalette::Text, Qt::black);
    QApplication::setPalette(themed);
    // The palette belongs to the whole application. The guard puts it back even when an ASSERT
    // leaves the test early, so later tests are not drawn in it.
    const auto restore = qScopeGuard([&] { QApplication::setPalette(before); });
    picker.resize(480, 580);
    picker.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&picker));
    picker.toggle(a);
    auto* chip = picker.findChild<QToolButton*>(QStringLiteral("forwardChip"));
    ASSERT_NE(chip, nullptr);
    // The chip is made by toggle() and gets its size when the layout runs; grabbing it earlier
    // could give an empty picture.
    ASSERT_TRUE(waitUntil([&] { return chip->isVisible() && chip->height() > 0; }));
    // The name lies on the leading side; the close mark trails.
    const QImage drawn = chip->grab(QRect(0, 0, chip->width() / 2, chip->height())).toImage();
    int dark = 0;
    for (int y = 0; y < drawn.height(); ++y) {
        // Each comparison adds 0 or 1. Brightness runs from 0 to 255, so black strokes fall below
        // 110 while white text and a pale ground stay well above it.
        for (int x = 0; x < drawn.width(); ++x) dark += drawn.pixelColor(x, y).value() < 110;
    }
    EXPECT_GT(dark, 20) << "the name is drawn dark on the pale chip";
}

TEST_F(MessageActionsEngineTest, AFailedForwardKeepsThePickerOpenAndUsable) {
    openWith(1);
    const int a = conversation(QStringLiteral("Alpha"));
    run(chat->loadConversations(false));
    // An ordinary server error and a refused sign-in must both leave the picker as it was. Each
    // round has its own picker and counters, so nothing carries over.
    for (Provoked provoked : {Provoked::serverError, Provoked::unauthorized}) {
        int closed = 0;
        bool reported = false;
        screens::ForwardPicker picker(
            screens::forwardTargets(chat->state()), shownId(ids[0]), forward(), [&] { ++closed; },
            [&](std::size_t) { reported = true; });
        picker.toggle(a);
        provoke(provoked, "/forwardClientChatMessage");
        run(picker.send());
        EXPECT_EQ(closed, 0);
        EXPECT_FALSE(reported);
        // A failure has to clear the sending state as well as keep the selection; otherwise the
        // button would stay disabled and the retry below could not be made by hand.
        EXPECT_FALSE(picker.sending());
        EXPECT_TRUE(picker.sendButton()->isEnabled());
        EXPECT_EQ(picker.selection(), std::vector<std::int64_t>{a});
        // Takes the provoked failure away, so the retry meets the server's normal answer.
        server.clearScripts();
        // Usable again: the retry goes through.
        run(picker.send());
        EXPECT_EQ(closed, 1);
    }
}

TEST_F(MessageActionsEngineTest, CopyTakesTextDownloadedImagesAndFetchesMissingDocumentsOnce) {
    openWith(1);
    // These traces share one scope and stay active to the end of the test, so a late failure lists
    // the earlier ones too; the latest names the step that failed.
    SCOPED_TRACE("text");
    EXPECT_EQ(copy(shownId(ids[0])), CopyOutcome::textCopied);
    EXPECT_EQ(clipboard.text, QStringLiteral("hello 0"));

    SCOPED_TRACE("an image already downloaded needs no request");
    const QString downloaded = cache.filePath("shot.png");
    {
        // The inner block closes the file, which writes out its buffer before the copy reads it.
        QFile file(downloaded);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("PNGBYTES");
    }
    // Nothing is served at this address. A copy that ignored the downloaded file would have to ask
    // for it, and the request count would show that.
    auto image = attachment("shot.png", "image", mediaUrl("never.png"));
    image.downloadedFilePath = downloaded.toStdString();
    const std::size_t before = server.requests().size();
    EXPECT_EQ(copy(mediaMessage({image})), CopyOutcome::imageCopied);
    EXPECT_EQ(clipboard.bytes, QByteArray("PNGBYTES"));
    EXPECT_EQ(server.requests().size(), before);

    SCOPED_TRACE("a missing document is fetched once under its sanitised name");
    server.media().put(QStringLiteral("r1"), {QByteArray("REPORT ONE"), "application/pdf"});
    const auto doc = attachment("my report (1).pdf", "document", mediaUrl("r1"));
    EXPECT_EQ(copy(mediaMessage({doc})), CopyOutcome::fileCopied);
    // The space and both brackets each become an underscore, which is why two stand together
    // before the 1.
    EXPECT_EQ(QFileInfo(clipboard.filePath).fileName(), QStringLiteral("my_report__1_.pdf"));
    EXPECT_EQ(clipboard.bytes, QByteArray("REPORT ONE"));
    // The second copy has to come from the cached file: after two copies the server has still seen
    // a single request for r1.
    EXPECT_EQ(copy(mediaMessage({doc})), CopyOutcome::fileCopied);
    EXPECT_EQ(server.requestsTo(tandrell::testkit::MediaFiles::path("r1")).size(), 1u);

    SCOPED_TRACE("two documents of one name copy their own bytes");
    server.media().put(QStringLiteral("r2"), {QByteArray("REPORT TWO"), "application/pdf"});
    // Both attachments have the same name but different addresses, and r1 is already cached under
    // that name. A cache that went by name alone would hand back REPORT ONE here.
    EXPECT_EQ(copy(mediaMessage({attachment("my report (1).pdf", "document", mediaUrl("r2")), doc})),
              CopyOutcome::fileCopied);
    EXPECT_EQ(clipboard.bytes, QByteArray("REPORT TWO")) << "only the first attachment, with its own bytes";
}

TEST_F(MessageActionsEngineTest, CopyFailuresEachGiveTheirNotice) {
    openWith(1);
    server.media().put(QStringLiteral("gone"), {QByteArray("<html>not here</html>"), "text/html", 404});
    server.media().put(QStringLiteral("ok"), {QByteArray("FINE"), "application/pdf"});
    struct Case {
        const char* what;
        GetChatMessagesItem message;
        bool clipboardFails;
        CopyOutcome expected;
        QString notice;
    };
    // The first two cases end without a local file, once because there is no address and once
    // because the answer is a 404 with an HTML body. In the third the download works and the
    // clipboard refuses.
    const Case cases[] = {
        {"no address", mediaMessage({attachment("a.pdf", "document", {})}), false, CopyOutcome::noLocalFile,
         "Failed to copy file"},
        {"a 404", mediaMessage({attachment("b.pdf", "document", mediaUrl("gone"))}), false,
         CopyOutcome::noLocalFile, "Failed to copy file"},
        {"a clipboard failure", mediaMessage({attachment("c.pdf", "document", mediaUrl("ok"))}), true,
         CopyOutcome::notCopied, "failedToCopyFile"},
    };
    // Gives each key back unchanged, so the expected texts show which notices are translated:
    // "failedToCopyFile" is a key, while "Failed to copy file" is fixed text.
    const auto translate = [](const QString& key) {
        return key;
    };
    for (const Case& c : cases) {
        clipboard.fails = c.clipboardFails;
        const CopyOutcome outcome = copy(c.message);
        EXPECT_EQ(outcome, c.expected) << c.what;
        EXPECT_EQ(screens::copyNotice(outcome, translate, "copied"), c.notice) << c.what;
    }
    // The log gives a length in place of the name; b.pdf has five characters.
    EXPECT_TRUE(logged("Copy: failed to materialise media <5 chars>: "));
    // The error page was not kept anywhere in the cache.
    QDirIterator all(cache.path(), QDir::Files, QDirIterator::Subdirectories);
    while (all.hasNext()) {
        const QString path = all.next();
        EXPECT_FALSE(path.endsWith(QLatin1String("b.pdf"))) << path.toStdString();
    }
}

TEST_F(MessageActionsEngineTest, ACopyFinishedAfterTheViewWentShowsNothing) {
    openWith(1);
    server.media().put(QStringLiteral("slow"), {QByteArray("X"), "application/pdf"});
    // The server takes the request but holds its answer, which keeps the copy suspended in its
    // download for as long as the test needs.
    hold(tandrell::testkit::MediaFiles::path("slow").toLatin1().constData());
    QCoro::Task<void> copying =
        actions->copyMessage(mediaMessage({attachment("s.pdf", "document", mediaUrl("slow"))}));
    const QString path = tandrell::testkit::MediaFiles::path("slow");
    // Seeing the request proves that the copy has passed its start and is waiting, so the view
    // really goes in the middle of it.
    ASSERT_TRUE(waitUntil([&] { return server.requestsTo(path).size() == 1; }));
    view.reset();  // the actions go with their view
    actions = nullptr;
    server.releaseHeld(tandrell::testkit::MediaFiles::path("slow"));
    // The copy still has to run to its end without using the destroyed actions. A notice would
    // have been recorded in the fixture's list, which is still alive.
    run(std::move(copying));
    EXPECT_TRUE(shownNotices.empty());
}

TEST_F(MessageActionsEngineTest, ADoubleClickOpensTheMenuAtTheWindowCentreAndReactHangsFromItsButton) {
    openWith(1);
    const GetChatMessagesItem message = shownId(ids[0]);
    auto env = screens::testkit::environment(false, view->width());
    env.clientId = accountId;
    screens::BubbleViewState hovered;
    // The react button is laid out for a hovered row; the assertion below stops the test if its
    // rectangle is empty.
    hovered.hovered = true;
    const screens::BubbleLayout row =
        screens::layoutBubble(message, chat->state(), hovered, view->width(), env);
    ASSERT_FALSE(row.reactButton.isEmpty());
    const QPoint rowOrigin(0, 40);  // where the row stands in the view
    // Goes from row to view to screen coordinates: the row's offset is added first, then the
    // view's place on the screen.
    const auto globalOf = [&](QPointF rowPoint) {
        return view->mapToGlobal(rowOrigin + rowPoint.toPoint());
    };
    const screens::ThreadGestureHooks threadHooks = actions->hooks();
    // The thread's hooks take a message and a point, the row's hooks only a point. These adapters
    // bind the message, as a thread does for each of its rows.
    screens::BubbleHooks rowHooks;
    rowHooks.openContextMenu = [&](QPoint at) {
        threadHooks.openContextMenu(message, at);
    };
    rowHooks.react = [&](QPoint at) {
        threadHooks.react(message, at);
    };
    const QPoint centre = view->mapToGlobal(QPoint(view->width() / 2, view->height() / 2));

    SCOPED_TRACE("double click: the window's centre, not the pointer");
    // The bubble's rectangles are unscaled, so a point in the row is the origin plus scale times
    // the local point. This one lies 4 units inside the bubble's top left corner.
    const QPointF pointer = row.origin + row.scale * (row.bubble.topLeft() + QPointF(4, 4));
    ASSERT_TRUE(screens::dispatchBubbleGesture(row, message, screens::BubbleGesture::doubleClick, pointer,
                                               globalOf(pointer), centre, rowHooks));
    AnchoredMenu* menu = AnchoredMenu::current(view.get());
    ASSERT_NE(menu, nullptr);
    // The expected place comes from the menu's own placement rule with a 1 by 1 anchor at the
    // centre, so the test holds for whatever size the card has.
    const QRect centreAnchor(QPoint(view->width() / 2, view->height() / 2), QSize(1, 1));
    EXPECT_EQ(menu->card()->pos(),
              AnchoredMenu::placement(centreAnchor, menu->card()->size(), view->size(), Qt::LeftToRight));
    // The pointer is far enough from the centre that a menu opened there by mistake would be
    // noticed.
    EXPECT_FALSE(menu->card()->geometry().contains(rowOrigin + pointer.toPoint()));
    // Closed so that current() below can only find the reaction popup.
    menu->close();

    SCOPED_TRACE("react: the popup hangs from the button's bottom centre");
    // The press is near the button's top left corner, not at its bottom centre, so a popup placed
    // by the press would stand elsewhere.
    const QPointF press = row.origin + row.scale * (row.reactButton.topLeft() + QPointF(2, 2));
    ASSERT_TRUE(screens::dispatchBubbleGesture(row, message, screens::BubbleGesture::click, press,
                                               globalOf(press), centre, rowHooks));
    menu = AnchoredMenu::current(view.get());
    ASSERT_NE(menu, nullptr);
    const QPointF bottomCentre =
        row.origin + row.scale * QPointF(row.reactButton.center().x(), row.reactButton.bottom());
    // The box is worked out in the view's coordinates, as is the card's position. For a point
    // (400, 300) in a view 800 wide it gives left 260 and top 304.
    const auto box = screens::reactionPickerBox(rowOrigin + bottomCentre.toPoint(), view->size());
    EXPECT_EQ(menu->card()->pos(), QPoint(box.left, box.top));
    menu->close();
}

// The quick reactions are drawn in colour whatever font the row inherits (a text face has outlines of some).
TEST(ReactionPickerLook, TheQuickReactionsAreDrawnInColourWhateverTheInheritedFont) {
    // Nothing is selected, so no tinted circle is drawn whose blue pixels would be counted as a
    // coloured emoji.
    screens::ReactionPickerRow row({}, QColor(Qt::blue));
    QFont textOnly = row.font();
    textOnly.setFamilies({QStringLiteral("DejaVu Sans")});
    row.setFont(textOnly);
    row.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&row));
    for (int index : {1, 2, 3, 4}) {  // ❤️ 😂 😮 😢, which that face has as outlines
        QWidget* button = row.buttons()[index];
        const QImage drawn = button->grab().toImage();
        int coloured = 0;
        for (int y = 0; y < drawn.height(); ++y) {
            for (int x = 0; x < drawn.width(); ++x) {
                const QColor pixel = drawn.pixelColor(x, y);
                // Saturation and brightness both run from 0 to 255. A black or grey outline has
                // hardly any saturation, so only pixels of a colour glyph pass both limits.
                coloured += pixel.hsvSaturation() > 120 && pixel.value() > 120;
            }
        }
        // Asks for more than a twentieth of the picture: over 80 pixels in one of 40 by 40. A few
        // stray coloured pixels at the edges of the strokes are not enough.
        EXPECT_GT(coloured, drawn.width() * drawn.height() / 20) << "button " << index;
    }
}

}  // namespace
}  // namespace tandrell::chat::testkit
