// Link previews of the painted thread against the API double's pages: one fetch per message as its row
// shows, a card only for a page that gives one, and hostile pages leave no card.
#include "chat/screens/conversation/link_preview_loader.h"
#include "chat/screens/bubble/tests/bubble_fixture.h"
#include "chat/screens/conversation/thread_view.h"
#include "platform/ui/image_cache.h"
#include "platform/ui/media_fetcher.h"

#include "testing/api_server/api_server.h"
#include "testing/support/wait_for.h"

#include <QtCore/QTemporaryDir>
#include <QtTest/QSignalSpy>

#include <gtest/gtest.h>

#include <map>
#include <optional>

namespace tandrell::chat::screens {
namespace {

using namespace testkit;
using platform::ui::LinkPreviewFetcher;
using platform::ui::LinkPreviewLimits;
using platform::ui::MediaFetcher;
using tandrell::testkit::ApiServer;
using tandrell::testkit::MediaFiles;
using tandrell::testkit::ScriptedFailure;
using tandrell::testkit::waitUntil;

// The stalled page ends at this limit instead of the product's ten seconds; every other page keeps those, so
// a busy machine cannot turn a slow answer into a missing card.
constexpr std::chrono::milliseconds kStalledTimeLimit{300};
// Used both to script the double and, in SetUp, to route this path to the fetcher with the short
// limit. The two must agree, or the page would be waited on for the full default time.
const QString kStalled = QStringLiteral("stalled");
// 64 KiB, or 65,536 bytes, past the cap, so a title placed after this much padding lies beyond
// what a fetch may read.
constexpr qsizetype kOverPageCap = LinkPreviewLimits::kPageBytes + 64 * 1024;
constexpr qsizetype kOverImageCap = LinkPreviewLimits::kImageBytes + 1024;

// The double listens on the loopback host: its port there is the one private address the previews reach.
LinkPreviewLimits testLimits(quint16 port,
                             std::chrono::milliseconds timeLimit = LinkPreviewLimits::kTimeLimit) {
    // Everything but the reachable endpoint and the time keeps its default, so the size caps under
    // test are the product's own.
    LinkPreviewLimits limits;
    limits.reachablePrivateEndpoints = {{QHostAddress::LocalHost, port}};
    limits.timeLimit = timeLimit;
    return limits;
}

// A thread inside a plain root widget, with a loader whose fetches go through a counting function
// to one of two fetchers. A test fills the double, calls collect(), then show(), and waits on
// `finished`; view state and layouts then tell whether a card came.
class LinkPreviewLoaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Must come first: the port is known only once the server runs, and both fetchers' limits
        // are built from it.
        ASSERT_NE(server.start(), 0);
        ASSERT_TRUE(folder.isValid());
        previews.emplace(fetcher, testLimits(server.port()));
        stalledPreviews.emplace(fetcher, testLimits(server.port(), kStalledTimeLimit));
        // The cache is shared by the process, so images left by an earlier test could otherwise
        // stand in for a fetch here.
        platform::ui::ImageCache::instance().clear();
        // The height matters in both directions: the ten case messages must all show for their
        // fetches to start, while the 124 messages of the scrolling test must overflow it.
        root.resize(900, 2400);
        // Owned by root through Qt's parent link, so it is never deleted by hand.
        thread = new ThreadView(&root);
        thread->resize(root.size());
        thread->setEnvironment(environment());
        loader = new LinkPreviewLoader(*thread, [this](QUrl url) {
            // Counts the loader's decision to fetch, even if no request ever reaches the double.
            // requestsTo() counts the other end.
            ++fetches[url.path()];
            return (url.path().endsWith(kStalled) ? *stalledPreviews : *previews).fetch(std::move(url));
        });
    }
    QString url(const QString& name) const { return server.baseUrl() + MediaFiles::path(name); }
    int requestsTo(const QString& name) const {
        return int(server.requestsTo(MediaFiles::path(name)).size());
    }
    // The spy is made before apply(), so a settle signalled during apply() or show() still counts;
    // wait() runs only if none has come yet. A failed ASSERT leaves this helper but not the test
    // that called it.
    void show(ChatState state) {
        QSignalSpy settled(thread, &ThreadView::settled);
        thread->apply(state);
        root.show();
        ASSERT_TRUE(settled.count() > 0 || settled.wait());
    }
    // The keys whose fetch ended, with whether each shows a card.
    void collect() {
        // Call this before show(), or a fetch that ends early goes unrecorded. A key that finishes
        // twice overwrites its entry, so the map's size counts messages and not signals.
        QObject::connect(loader, &LinkPreviewLoader::previewFinished, loader,
                         [this](const QString& key, bool card) { finished[key] = card; });
    }
    // Lays the row out with the thread's present state and width, so call it after the preview has
    // arrived to see the card. The key must belong to a row in the model, as the row number is
    // used unchecked.
    const BubbleLayout* layoutOf(const QString& key) {
        const int row = thread->threadModel().rowOf(key);
        return thread->layouts().layout(thread->threadModel().row(row), thread->threadModel().state(),
                                        thread->viewState(key), thread->width());
    }

    ApiServer server;
    // Declared before the fetcher, whose initialiser takes its cache path from this folder;
    // members are built in declaration order.
    QTemporaryDir folder;
    MediaFetcher fetcher{folder.filePath(QStringLiteral("cache"))};
    // Optional because the limits need the server's port, which exists only after SetUp has
    // started it.
    std::optional<LinkPreviewFetcher> previews;
    std::optional<LinkPreviewFetcher> stalledPreviews;
    QWidget root;
    ThreadView* thread = nullptr;
    LinkPreviewLoader* loader = nullptr;
    std::map<QString, bool> finished;
    std::map<QString, int> fetches;  // by path, counted as each fetch starts
};

TEST_F(LinkPreviewLoaderTest, CardsOnlyFromPagesThatGiveOne) {
    auto& media = server.media();
    media.putImage(QStringLiteral("og.png"), {120, 60}, Qt::yellow);
    // One KiB over the image cap; the page that names it should lose its image but keep its title.
    media.put(QStringLiteral("huge.png"), {QByteArray(kOverImageCap, 'x'), "image/png"});
    media.putPage(QStringLiteral("page"), QStringLiteral("Help centre"), QStringLiteral("Answers"),
                  MediaFiles::path(QStringLiteral("og.png")));
    media.putPage(QStringLiteral("big-image"), QStringLiteral("Only words"), {},
                  MediaFiles::path(QStringLiteral("huge.png")));
    // The script mentions document.title='run', so a loader that ran it, or took its text for the
    // title, would not give "Plain & simple".
    media.put(QStringLiteral("scripted"),
              {"<html><head><script>document.title='run'</script><title>Plain &amp; simple</title>"
               "<meta name=\"description\" content=\"&lt;b&gt;bold&lt;/b&gt;\"></head></html>",
               "text/html"});
    media.putRedirect(QStringLiteral("moved"), MediaFiles::path(QStringLiteral("page")));
    // loop0 leads to loop1 and so on up to loop5, which leads to loop6: six redirects before a
    // real page is reached.
    for (int i = 0; i < 6; ++i)
        media.putRedirect(QStringLiteral("loop%1").arg(i),
                          MediaFiles::path(QStringLiteral("loop%1").arg(i + 1)));
    media.putPage(QStringLiteral("loop6"), QStringLiteral("Too far"), {}, {});
    // The title comes after the padding, so it would be found only by reading past the page cap.
    media.put(QStringLiteral("huge"), {QByteArray(kOverPageCap, ' ') + "<title>late</title>", "text/html"});
    media.putPage(QStringLiteral("broken"), QStringLiteral("Error page"), {}, {});
    // The page has a proper title, so the status alone is what denies it a card.
    media.setStatus(QStringLiteral("broken"), 500);
    media.putImage(QStringLiteral("picture"), {40, 40}, Qt::red);
    media.putPage(QStringLiteral("bare"), {}, {}, {});
    server.script(MediaFiles::path(kStalled), ScriptedFailure{std::nullopt, {}, true});

    const struct {
        const char* name;
        const char* page;
        std::optional<QString> title;  // none: no card
        // A default QSize is -1 x -1 and so not valid, which marks the cases whose card has words
        // but no image.
        QSize imageSize = {};
    } cases[] = {
        {"an Open Graph page", "page", QStringLiteral("Help centre"), {120, 60}},
        {"an image over its cap leaves the words", "big-image", QStringLiteral("Only words")},
        {"scripts are text, never run", "scripted", QStringLiteral("Plain & simple")},
        {"one redirect is followed", "moved", QStringLiteral("Help centre"), {120, 60}},
        {"six redirects are not", "loop0", std::nullopt},
        {"a page over 512 KiB", "huge", std::nullopt},
        {"an error status", "broken", std::nullopt},
        {"an image instead of a page", "picture", std::nullopt},
        {"a page with nothing to show", "bare", std::nullopt},
        {"a page that never answers", "stalled", std::nullopt},
    };
    std::vector<GetChatMessagesItem> messages;
    // Message i belongs to case i, with ids running from 1 to 10. The words around the link make
    // the loader find the URL inside a sentence.
    for (std::size_t i = 0; i < std::size(cases); ++i)
        messages.push_back(
            textMessage(std::int64_t(i + 1),
                        ("see " + url(QString::fromLatin1(cases[i].page)) + " please").toStdString()));
    collect();
    show(stateWith(messages));
    // Fetches that give no card also report their end, so all ten are awaited, the stalled page
    // included.
    ASSERT_TRUE(waitUntil([&] { return finished.size() == std::size(cases); }))
        << finished.size() << " of " << std::size(cases) << " fetches ended";
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        const QString key = threadRowKey(messages[i]);
        EXPECT_EQ(finished[key], c.title.has_value()) << c.name;
        const auto& view = thread->viewState(key);
        const BubbleLayout* layout = layoutOf(key);
        ASSERT_TRUE(layout) << c.name;
        // Without a title neither the view state nor the layout may hold a card, so a refused page
        // leaves no empty box in the bubble.
        if (!c.title) {
            EXPECT_FALSE(view.linkPreview) << c.name;
            EXPECT_FALSE(layout->linkCard) << c.name;
            continue;
        }
        ASSERT_TRUE(view.linkPreview) << c.name;
        EXPECT_EQ(view.linkPreview->title.toStdString(), c.title->toStdString()) << c.name;
        EXPECT_EQ(view.linkPreview->imageSize, c.imageSize) << c.name;
        ASSERT_TRUE(layout->linkCard) << c.name;
        // The layout must reserve image space exactly when an image is expected: "page" with 120 x
        // 60 needs a filled rectangle, "big-image" with no valid size an empty one.
        EXPECT_EQ(layout->linkCard->image.isEmpty(), !c.imageSize.isValid()) << c.name;
    }
    // Index 2 is the "scripted" case, so this must move if the table is reordered.
    EXPECT_EQ(thread->viewState(threadRowKey(messages[2])).linkPreview->description.toStdString(),
              "<b>bold</b>")
        << "entities decode to plain text, never markup";
    // The chain has to stop before its sixth hop is requested, not merely drop the card
    // afterwards.
    EXPECT_EQ(requestsTo(QStringLiteral("loop6")), 0);
}

TEST_F(LinkPreviewLoaderTest, EachMessageIsFetchedOnceAndOnlyWhenItShows) {
    server.media().putPage(QStringLiteral("near"), QStringLiteral("Near"), {}, {});
    server.media().putPage(QStringLiteral("far"), QStringLiteral("Far"), {}, {});
    // The oldest message links far away above a long thread; the newest links near.
    std::vector<GetChatMessagesItem> messages;
    messages.push_back(textMessage(1, ("old " + url(QStringLiteral("far"))).toStdString()));
    constexpr int kFiller = 120;
    // Filler ids run from 100 to 219, clear of the ids 1 to 5 that the other messages use.
    for (int i = 0; i < kFiller; ++i) messages.push_back(textMessage(100 + i, "line " + std::to_string(i)));
    // Links the same page as the newest message, so a fetch made for this caption would raise the
    // count for "near" to 2.
    auto attachment = textMessage(2, ("caption " + url(QStringLiteral("near"))).toStdString());
    attachment.media = std::vector{media("document", "a.pdf")};
    messages.push_back(attachment);
    messages.push_back(textMessage(3, "not fetched: ftp://example.org/x and mailto:a@example.org"));
    messages.push_back(textMessage(4, ("new " + url(QStringLiteral("near"))).toStdString()));
    collect();
    show(stateWith(messages));
    const QString oldest = threadRowKey(messages.front());
    const QString newest = threadRowKey(messages.back());
    // count() is used because operator[] would insert an entry for a key that has not finished,
    // and the size check at the end would then be wrong.
    ASSERT_TRUE(waitUntil([&] { return finished.count(newest) > 0; }));
    EXPECT_TRUE(finished[newest]);
    EXPECT_EQ(requestsTo(QStringLiteral("near")), 1) << "the attachment's caption has no card";
    EXPECT_EQ(requestsTo(QStringLiteral("far")), 0) << "the oldest row is out of view";

    // Brings the oldest message, row 0, into view, which is what should start its fetch.
    thread->scrollToRow(0, false);
    ASSERT_TRUE(waitUntil([&] { return finished.count(oldest) > 0; }));
    thread->scrollToBottom(false);
    // A new state with the same messages and one more: nothing is fetched again.
    messages.push_back(textMessage(5, "thanks"));
    show(stateWith(messages));
    thread->scrollToRow(0, false);
    thread->scrollToBottom(false);
    // `fetches` rises as soon as a fetch starts, so a repeat would show here even if its request
    // had not yet reached the double.
    EXPECT_EQ(fetches[MediaFiles::path(QStringLiteral("near"))], 1);
    EXPECT_EQ(fetches[MediaFiles::path(QStringLiteral("far"))], 1);
    EXPECT_EQ(requestsTo(QStringLiteral("far")), 1);
    EXPECT_TRUE(thread->viewState(oldest).linkPreview);
    // Only the oldest and the newest message ever finished a fetch; the captioned attachment and
    // the ftp and mailto links never began one.
    EXPECT_EQ(finished.size(), 2u);
}

// The card's image comes from the preview fetch, under its limits: painting two cards of one page asks the
// double for the image once, and the first frame after the fetch already shows it.
TEST_F(LinkPreviewLoaderTest, TheCardPaintsThePreviewsOwnImage) {
    const QColor colour(250, 210, 20);
    server.media().putImage(QStringLiteral("wide.png"), {300, 150}, colour);
    server.media().putPage(QStringLiteral("shop"), QStringLiteral("Shop"), {},
                           MediaFiles::path(QStringLiteral("wide.png")));
    // Two messages with one link: the page is asked for per message, while the image behind both
    // cards is to be shared.
    const std::vector messages{textMessage(1, ("first " + url(QStringLiteral("shop"))).toStdString()),
                               textMessage(2, ("again " + url(QStringLiteral("shop"))).toStdString())};
    collect();
    show(stateWith(messages));
    ASSERT_TRUE(waitUntil([&] { return finished.size() == messages.size(); }));
    for (const auto& message : messages) {
        const QString key = threadRowKey(message);
        const BubbleLayout* layout = layoutOf(key);
        ASSERT_TRUE(layout && layout->linkCard && !layout->linkCard->image.isEmpty());
        ASSERT_FALSE(thread->viewState(key).linkPreview->image.isNull());
        // visualRect() gives the row's place in the viewport and the card's image rectangle is
        // relative to the row, so their sum is the viewport point at the middle of the picture.
        const QRect row = thread->visualRect(thread->threadModel().index(thread->threadModel().rowOf(key)));
        const QPoint centre = row.topLeft() + layout->linkCard->image.center().toPoint();
        // grab() paints the viewport on the spot, with no waiting, so an image that still had to
        // be loaded by the painter would be missing from this frame.
        const QImage frame = thread->viewport()->grab().toImage();
        // The names are compared as #rrggbb text, here #fad214 for 250, 210, 20, which also makes
        // a mismatch readable.
        EXPECT_EQ(frame.pixelColor(centre).name().toStdString(), colour.name().toStdString())
            << "message " << message.id.json().dump();
    }
    EXPECT_EQ(requestsTo(QStringLiteral("shop")), 2) << "each message asks for its page";
    EXPECT_EQ(requestsTo(QStringLiteral("wide.png")), 1) << "the image is fetched once, never by the painter";
}

TEST_F(LinkPreviewLoaderTest, TheProductsFetcherRefusesPrivateHosts) {
    server.media().putPage(QStringLiteral("inside"), QStringLiteral("Router admin"), {}, {});
    // No fetch function is passed, so this loader bypasses the one in SetUp and the limits that
    // open the double's port.
    auto* shared = new LinkPreviewLoader(*thread);  // as the conversation view makes it
    // Starts as true so that the check below passes only if the signal really delivered false.
    bool card = true;
    bool done = false;
    // Connected by hand because collect() listens to the fixture's own loader, not to this one.
    QObject::connect(shared, &LinkPreviewLoader::previewFinished, shared, [&](const QString&, bool c) {
        card = c;
        done = true;
    });
    show(stateWith({textMessage(1, ("look " + url(QStringLiteral("inside"))).toStdString())}));
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_FALSE(card);
    EXPECT_EQ(requestsTo(QStringLiteral("inside")), 0) << "refused before any request";
}

// A plain TEST: previewUrl() is called on the class and needs neither a thread nor a server. The
// first and last rows hold the same link, so the attachment alone accounts for the last one giving
// none.
TEST(LinkPreviewUrl, IsTheFirstWebLinkOfATextMessage) {
    const struct {
        const char* content;
        bool withAttachment;
        const char* url;  // empty: none
    } cases[] = {
        {"see https://example.org/a and https://example.org/b", false, "https://example.org/a"},
        {"no link here", false, ""},
        {"javascript:alert(1) file:///etc/passwd", false, ""},
        {"caption https://example.org/a", true, ""},
    };
    for (const auto& c : cases) {
        auto message = textMessage(1, c.content);
        if (c.withAttachment)
            message.media = std::vector{media("image", "p.png")};
        EXPECT_EQ(LinkPreviewLoader::previewUrl(message).toString().toStdString(), c.url) << c.content;
    }
}

}  // namespace
}  // namespace tandrell::chat::screens
