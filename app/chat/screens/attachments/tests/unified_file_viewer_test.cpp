/*
 * Runs attachment tiles and their viewers on a chat engine whose messages and media come from the
 * API double. A test stores messages with attach(), then openThread() loads them and builds the
 * tiles; only after that can messageOf(), viewer() and live() find anything. Viewers show the
 * attachment state kept by the engine, and fetches write their result back to it, so the tests
 * wait for that state to change. Tests that need a layout or clicks add a ThreadView inside the
 * context widget and delete it before the tiles go.
 */
#include "chat/screens/attachments/unified_file_viewer.h"
#include "chat/screens/actions/message_copier.h"
#include "chat/screens/attachments/attachment_tiles.h"

#include "chat/engine/tests/chat_fixture.h"
#include "chat/screens/conversation/thread_view.h"

#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace tandrell::chat::screens {
namespace {

using namespace tandrell::chat::testkit;
using Form = UnifiedFileViewer::Form;
using Media = UnifiedFileViewer::Media;
using tandrell::testkit::MediaFiles;

Json media(const char* name, const char* type, std::optional<QString> url = {}) {
    Json m{{"name", name}, {"type", type}, {"fileUrl", ""}, {"mimeType", ""}, {"uploadName", ""}};
    // Without an address the key is left out altogether, unlike fileUrl, which is present but
    // empty.
    if (url)
        m["url"] = url->toStdString();
    return m;
}

// The chat engine with one open conversation whose messages carry attachments, served by the API double.
class ViewerFixture : public ChatFixture {
protected:
    void SetUp() override {
        ChatFixture::SetUp();
        server.media().put(QStringLiteral("docs/report.pdf"),
                           {QByteArray("%PDF-1.4 report"), "application/pdf"});
        tandrell::testkit::ServedMedia gone{QByteArray("no")};
        gone.status = 404;
        server.media().put(QStringLiteral("docs/gone.pdf"), gone);
        signIn();
        conversationId = conversation(QStringLiteral("Files"));
    }
    void TearDown() override {
        // The tiles work on the engine, so they go before it closes.
        tiles.reset();
        if (chat)
            run(chat->close());
        ChatFixture::TearDown();
    }
    QString url(const char* path) const {
        return server.baseUrl() + MediaFiles::path(QString::fromLatin1(path));
    }
    // Writes straight to the double's store, so the engine learns of the message only when it
    // loads the thread. The messages share one createdAt, and tests tell them apart by the
    // returned id.
    int attach(std::vector<Json> items) {
        const Json list(items);
        return store()
            .addMessage(conversationId, Json{{"content", ""},
                                             {"createdAt", "2020-01-02T10:00:00.000Z"},
                                             {"senderAgentId", kAgent},
                                             {"messageType", "document"},
                                             {"media", list}})
            .id;
    }
    // Opens the conversation and loads its thread.
    void openThread() {
        run(chat->activateConversations(true));
        // Opening waits for the connection and the subscription, so the load below does not run
        // ahead of them.
        ASSERT_TRUE(waitUntil([&] { return connected() && subscribed(conversationId); }));
        open(conversationId);
        run(chat->loadMessages());
        ASSERT_FALSE(chat->state().selectedConversationMessages.empty());
        // Made before the tiles, which take it as their widget. newThread() needs it too and so
        // works only after this.
        context = std::make_unique<QWidget>();
        AttachmentTilesOptions options;
        options.fetcher = &fetcher;
        options.folder = folder.path();
        options.downloads = downloads.path();
        tiles = std::make_unique<AttachmentTiles>(
            *chat, [] { return std::int64_t(0); }, context.get(), options);
    }
    const GetChatMessagesItem& messageOf(int id) const {
        // The result refers to the engine's own list, so it is looked up again after a change
        // instead of being kept. A message that has left the thread throws.
        for (const auto& message : chat->state().selectedConversationMessages)
            if (message.id == core::models::JsonValue(Json(id)))
                return message;
        throw std::logic_error("no such message");
    }
    // A thread in the shown window, 900 px square.
    ThreadView* newThread() {
        context->resize(900, 900);
        // The context widget owns the thread, and a test that is done with it earlier deletes it
        // itself.
        auto* thread = new ThreadView(context.get());
        thread->resize(context->size());
        thread->setEnvironment(ThreadView::environmentFor(thread, 0));
        return thread;
    }
    // Shows the engine's thread in `thread` and gives the layout of the message's row, none when it has no
    // row.
    const BubbleLayout* shownLayout(ThreadView* thread, int messageId) {
        // The spy is connected before apply(), so a signal sent during that call is counted.
        QSignalSpy settled(thread, &ThreadView::settled);
        thread->apply(chat->state());
        context->show();
        // The count is checked first because wait() only returns true for a further signal, and
        // the thread may have settled already.
        EXPECT_TRUE(settled.count() > 0 || settled.wait());
        const ThreadModel& model = thread->threadModel();
        const int row = model.rowOf(threadRowKey(messageOf(messageId)));
        if (row < 0)
            return nullptr;
        // The view's own state and width go in, so the positions match what is on screen.
        return thread->layouts().layout(model.row(row), model.state(), thread->viewState(model.row(row).key),
                                        thread->width());
    }
    // Builds the viewer when the tiles have none yet, so a call also serves to create one.
    UnifiedFileViewer& viewer(int messageId, int index) { return tiles->viewer(messageOf(messageId), index); }
    std::optional<Media> live(int messageId, int index) { return viewer(messageId, index).live(); }
    std::size_t fetchesOf(const char* path) const {
        return server.requestsTo(MediaFiles::path(QString::fromLatin1(path))).size();
    }

    int conversationId = 0;
    // Declared ahead of the fetcher, which is built from the folder's path.
    QTemporaryDir folder, downloads;
    platform::ui::MediaFetcher fetcher{folder.path()};
    std::unique_ptr<QWidget> context;
    std::unique_ptr<AttachmentTiles> tiles;
};

TEST_F(ViewerFixture, TheFormFollowsTheBubblesTypeAndTheLiveStates) {
    const int id = attach({media("a.png", "image"), media("b.webm", "video"), media("c.m4a", "audio"),
                           media("d.pdf", "document"), media("e.bin", "other"), media("f.PNG", "Image")});
    openThread();
    // The type decides and its case counts: f.PNG with the type "Image" is unsupported. There are
    // six attachments, so the indexes 6 and -1 lie outside and give none.
    const std::pair<int, Form> forms[] = {{0, Form::image},    {1, Form::video},       {2, Form::audio},
                                          {3, Form::document}, {4, Form::unsupported}, {5, Form::unsupported},
                                          {6, Form::none},     {-1, Form::none}};
    for (const auto& [index, form] : forms) EXPECT_EQ(viewer(id, index).form(), form) << index;

    // A fetch running on any attachment shows progress, whatever its type.
    UnifiedFileViewer& picture = viewer(id, 0);
    // Only the loading flag changes, in the engine's state. The viewer taken before the change
    // must follow it without being looked up again.
    chat->updateMessageMedia(
        0,
        [](const Media& old) {
            Media next = old;
            next.isLoadingDownloadedFilePath = true;
            return next;
        },
        messageOf(id).id);
    EXPECT_EQ(picture.form(), Form::loading);
    // The message leaves the thread: the same viewer shows nothing at once.
    UnifiedFileViewer detached(*chat, tiles->documents(), picture.media(), core::models::JsonValue(Json(id)),
                               0, false);
    // The test owns detached, so it outlives the thread and can be asked at once, while the tiles
    // drop their own viewers a little later.
    chat->clearSelectedConversation();
    EXPECT_EQ(detached.form(), Form::none);
    EXPECT_TRUE(waitUntil([&] { return tiles->size() == 0; }))
        << "viewers of messages no longer in the thread go";
}

TEST_F(ViewerFixture, AViewerGoesWithItsMessageAndTheOthersStay) {
    const int first = attach({media("a.pdf", "document")});
    const int deleted = attach({media("b.pdf", "document"), media("c.pdf", "document")});
    const int last = attach({media("d.pdf", "document")});
    openThread();
    // The addresses are kept to check that these very viewers stay, not new ones built in their
    // place.
    const UnifiedFileViewer* kept[] = {&viewer(first, 0), &viewer(last, 0)};
    // Called only to build the viewers: two for this message and one for each of the others make
    // four.
    viewer(deleted, 0);
    viewer(deleted, 1);
    ASSERT_EQ(tiles->size(), 4u);
    run(chat->deleteMessage(messageOf(deleted)));
    EXPECT_TRUE(waitUntil([&] { return tiles->size() == 2; })) << "both viewers of the deleted message go";
    // viewer() would build one that had gone and so hide the loss.
    EXPECT_EQ(tiles->find(messageOf(first), 0), kept[0]);
    EXPECT_EQ(tiles->find(messageOf(last), 0), kept[1]);
}

TEST_F(ViewerFixture, ADocumentIsFetchedOnceAfterItsFirstFrame) {
    const int id =
        attach({media("report.pdf", "document", url("docs/report.pdf")),
                media("gone.pdf", "document", url("docs/gone.pdf")), media("local.pdf", "document")});
    openThread();
    UnifiedFileViewer& report = viewer(id, 0);
    EXPECT_FALSE(report.documentRow().openable);
    // The badge comes from the extension of the name; a name without one gives FILE, as a later
    // test shows.
    EXPECT_EQ(report.documentRow().badge, QStringLiteral("PDF"));
    // Shown twice, as by two frames, yet the request count at the end must still be one.
    report.shown(*tiles);
    report.shown(*tiles);
    EXPECT_EQ(fetchesOf("docs/report.pdf"), 0u) << "nothing is fetched inside the frame";
    // The state is read anew in each round, since the fetch replaces the engine's copy of the
    // attachment.
    ASSERT_TRUE(waitUntil([&] { return live(id, 0)->downloadedFilePath.has_value(); }));
    EXPECT_FALSE(live(id, 0)->isLoadingDownloadedFilePath);
    EXPECT_TRUE(viewer(id, 0).documentRow().openable);
    QFile fetched(QString::fromStdString(*live(id, 0)->downloadedFilePath));
    ASSERT_TRUE(fetched.open(QIODevice::ReadOnly));
    EXPECT_EQ(fetched.readAll(), QByteArray("%PDF-1.4 report"));

    // A failed fetch leaves the row in its download state; one without an address is never fetched.
    viewer(id, 1).shown(*tiles);
    // This attachment has no url, so there is nothing to request.
    viewer(id, 2).shown(*tiles);
    // The request is awaited before the flag, which is also false before the fetch begins: the
    // second wait alone could pass too early.
    ASSERT_TRUE(waitUntil([&] { return fetchesOf("docs/gone.pdf") == 1; }));
    ASSERT_TRUE(waitUntil([&] { return !live(id, 1)->isLoadingDownloadedFilePath; }));
    EXPECT_FALSE(live(id, 1)->downloadedFilePath.has_value());
    EXPECT_EQ(viewer(id, 1).form(), Form::document);
    EXPECT_FALSE(viewer(id, 1).documentRow().openable);

    // The row is built again (the bubble scrolled back): the fetched copy is found, nothing is fetched.
    UnifiedFileViewer again(*chat, tiles->documents(), viewer(id, 0).media(), messageOf(id).id, 0, false);
    again.shown(*tiles);
    QCoreApplication::processEvents();  // the check after the frame
    EXPECT_EQ(fetchesOf("docs/report.pdf"), 1u);
}

TEST_F(ViewerFixture, TilesPaintTheirDocumentRowAndLeavePicturesToTheBubble) {
    const int id = attach({media("a.png", "image"), media("notes", "document")});
    openThread();
    QImage canvas(420, 60, QImage::Format_ARGB32);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    // Only the colours are set, as the rest of the layout is not needed to paint a document row.
    BubbleLayout layout;
    layout.textColor = Qt::black;
    layout.primary = Qt::blue;
    BubbleTile tile;
    tile.rect = QRectF(0, 0, 400, 56);
    tile.index = 0;
    // False means that nothing was painted and the bubble has to draw the picture itself.
    EXPECT_FALSE(tiles->paint(painter, messageOf(id), layout, tile));
    tile.index = 1;
    EXPECT_TRUE(tiles->paint(painter, messageOf(id), layout, tile));
    painter.end();
    EXPECT_EQ(viewer(id, 1).documentRow().badge, QStringLiteral("FILE"));
    // The canvas began white and the point lies near the tile's left edge, so another colour there
    // comes from the row.
    EXPECT_NE(canvas.pixelColor(14, 20), QColor(Qt::white)) << "the badge is drawn";
}

// The thread as the conversation screen wires it: a left click on a tile reaches its viewer, which opens the
// preview of that attachment; a click beside the tiles opens nothing.
TEST_F(ViewerFixture, AClickOnATileInTheThreadOpensItsPreview) {
    const int id =
        attach({media("shot.png", "image", url("shot.png")), media("clip.webm", "video", url("clip.webm"))});
    openThread();
    auto* thread = newThread();
    thread->setTilePainter([this](QPainter& painter, const GetChatMessagesItem& message,
                                  const BubbleLayout& layout, const BubbleTile& tile) {
        return tiles && tiles->paint(painter, message, layout, tile);  // the tiles go first at the end
    });
    ThreadGestureHooks hooks;
    // The hook only passes the click on; the viewer behind tap() chooses the action by the
    // attachment's type.
    hooks.openAttachment = [this](const GetChatMessagesItem& message, int index) {
        tiles->tap(message, index);
    };
    thread->setHooks(hooks);
    std::vector<std::string> opened;
    // The actions are replaced by recorders, so a click leaves a text to compare instead of
    // opening a preview.
    tiles->actions().openImage = [&](const Media& m) {
        opened.push_back("image " + m.name);
    };
    tiles->actions().openVideo = [&](const Media& m) {
        opened.push_back("video " + m.name);
    };
    const BubbleLayout* layout = shownLayout(thread, id);
    ASSERT_TRUE(layout);
    ASSERT_EQ(layout->tiles.size(), 2u);
    const ThreadModel& model = thread->threadModel();
    const int row = model.rowOf(threadRowKey(messageOf(id)));
    // Gives the row's corner in the viewport's coordinates, which the mouse clicks below use as
    // well.
    const QPoint rowTop = thread->visualRect(model.index(row)).topLeft();
    // Turns a point of the bubble's content into one of the viewport: scaled, moved by the
    // layout's origin, then by the row. With scale 2, origin (10, 5) and the row at (0, 40), the
    // point (100, 50) becomes (210, 145).
    const auto at = [&](QPointF content) {
        return rowTop + (layout->origin + content * layout->scale).toPoint();
    };
    // The last point is two units in from the bubble's corner, inside the bubble but outside both
    // tiles, and must record nothing.
    const struct {
        const char* name;
        QPoint point;
        std::vector<std::string> opened;
    } cases[] = {
        {"the picture", at(layout->tiles[0].rect.center()), {"image shot.png"}},
        {"the video", at(layout->tiles[1].rect.center()), {"video clip.webm"}},
        {"the bubble beside the tiles", at(layout->bubble.topLeft() + QPointF(2, 2)), {}},
    };
    for (const auto& c : cases) {
        // Emptied for each case, so a record left by the previous click cannot pass for this one.
        opened.clear();
        QTest::mouseClick(thread->viewport(), Qt::LeftButton, {}, c.point);
        EXPECT_EQ(opened, c.opened) << c.name;
    }
    // Its painter and hook call the tiles, so the thread goes before TearDown resets them.
    delete thread;
}

// A message from someone else names files of this machine as its attachments' local copies: no tile, row,
// player or copy of the thread takes them; each works from the address as for any other message.
TEST_F(ViewerFixture, PathsInOthersMessagesNameNoFileOfThisMachine) {
    QTemporaryDir machine;
    const QString secretPicture = machine.filePath(QStringLiteral("secret-picture.png"));
    // The named files really exist and can be read, so taking one would succeed and show in the
    // checks.
    QImage(8, 8, QImage::Format_RGB32).save(secretPicture);
    const QString secretNotes = machine.filePath(QStringLiteral("secret-notes.txt"));
    const QString secretKeys = machine.filePath(QStringLiteral("secret-keys.txt"));
    for (const QString& path : {secretNotes, secretKeys}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("secret");
    }
    server.media().putImage(QStringLiteral("pics/shot.png"), {40, 30}, Qt::red);
    server.media().put(QStringLiteral("docs/notes.txt"), {QByteArray("public notes"), "text/plain"});
    Json picture = media("shot.png", "image", url("pics/shot.png"));
    picture["localPath"] = secretPicture.toStdString();
    Json notes = media("notes.txt", "document", url("docs/notes.txt"));
    notes["localPath"] = secretNotes.toStdString();
    // The two fields name different files, so each is tested on its own.
    notes["downloadedFilePath"] = secretKeys.toStdString();
    // Nothing is served at this address, as only the state of the voice note is checked.
    Json voice = media("note.m4a", "audio", url("voice/note.m4a"));
    voice["localPath"] = secretNotes.toStdString();
    const int id = attach({picture, notes, voice});
    openThread();

    for (int index = 0; index < 3; ++index) {
        // Both paths are already gone from the engine's state, which tiles, rows and Copy read.
        EXPECT_FALSE(live(id, index)->localPath) << index;
        EXPECT_FALSE(live(id, index)->downloadedFilePath) << index;
    }
    // The picture's tile shows the address.
    auto* thread = newThread();
    const BubbleLayout* layout = shownLayout(thread, id);
    ASSERT_TRUE(layout);
    // The picture is drawn from its address although the message named a readable local file.
    EXPECT_EQ(layout->tiles.at(0).imageUrl, QUrl(url("pics/shot.png")));
    delete thread;
    // The document's row names the attachment and fetches it instead of opening a file of the machine.
    EXPECT_EQ(viewer(id, 1).documentRow().name, QStringLiteral("notes.txt"));
    // An openable row would mean that one of the two named paths had been taken.
    EXPECT_FALSE(viewer(id, 1).documentRow().openable);
    // Without a local copy a tap starts the fetch, whose result arrives in the engine's state.
    viewer(id, 1).tap(tiles->actions());
    ASSERT_TRUE(waitUntil([&] { return live(id, 1)->downloadedFilePath.has_value(); }));
    QFile fetched(QString::fromStdString(*live(id, 1)->downloadedFilePath));
    ASSERT_TRUE(fetched.open(QIODevice::ReadOnly));
    // The served text differs from the "secret" in the local files, so the content tells which one
    // was taken.
    EXPECT_EQ(fetched.readAll(), QByteArray("public notes"));
    // Copy takes a fetched copy of the address, never the named file.
    const auto copied = tandrell::testkit::waitFor(
        resolveMediaLocalPath(*live(id, 0), fetcher, chat->logger(), MediaCopyOptions{}));
    ASSERT_TRUE(copied);
    EXPECT_NE(*copied, secretPicture);
    // Wider than the check before it: no file of that folder may be taken, not just the picture.
    EXPECT_FALSE(copied->startsWith(machine.path()));
}

}  // namespace
}  // namespace tandrell::chat::screens
