// Other people's messages through the real conversation screen, the real chat engine and the API double: a
// code block shows plain at once and takes its colours when the highlighter's thread has them, a block the
// highlighter overruns on stays plain without holding anything up, and a picture that declares far more
// pixels than its tile shows is refused by its header.

#include "chat/screens/conversation_screen.h"
#include "chat/screens/formatting/code_highlighter.h"

#include "chat/screens/conversation/tests/conversation_fixture.h"
#include "platform/ui/image_cache.h"
#include "platform/ui/image_loader.h"
#include "shell/theme/app_colors_context.h"
#include "testing/support/blank_png.h"

#include <QtWidgets/QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace tandrell::chat::screens::testkit {
namespace {

using tandrell::testkit::MediaFiles;

// Ordinary blocks never reach this limit on a busy machine; the bad block below takes several times as long
// even on a quiet one (the issue measured 13 s for it), and the engine's interrupt cannot cut it.
constexpr auto kTimeLimit = 5s;

// The shared highlighter keeps outcomes for the process: each run of a test has blocks of its own.
int nextRound() {
    static int round = 0;
    return ++round;
}

QString badCode(int round) {
    return QString(kHighlightMaximumBytes - round, u'a');
}

class OutsideInputScreen : public ConversationFixture {
protected:
    void SetUp() override {
        ConversationFixture::SetUp();
        CodeHighlighter::instance().setTimeLimit(kTimeLimit);
        platform::ui::ImageCache::instance().clear();
    }
    void TearDown() override {
        screen.reset();
        window.reset();
        CodeHighlighter::instance().setTimeLimit(kHighlightTimeLimit);
        // The abandoned run goes on alone; the next test starts with no run counted against the limit.
        CodeHighlighter::instance().giveUp();
        ConversationFixture::TearDown();
    }
    int say(int conversationId, int minute, const QString& text) {
        return message(conversationId, minute, text.toStdString());
    }
    // The conversation screen as the chats page shows it, in a window of its own; `made` is called with its
    // thread before any row comes.
    ThreadView& showScreen(int rows, const std::function<void(ThreadView&)>& made = {}) {
        window = std::make_unique<QWidget>();
        shell::AppColorsContext::install(window.get(), shell::lightTheme());
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        screen = std::make_unique<ConversationScreen>(*chat, *cubit, nullptr, window.get());
        layout->addWidget(screen.get());
        window->resize(900, 1400);
        window->show();
        ThreadView& shown = *screen->view()->thread();
        if (made)
            made(shown);
        EXPECT_TRUE(waitUntil([&] { return shown.threadModel().rowCount() >= rows; }));
        return shown;
    }
    const BubbleLayout* layoutOf(ThreadView& thread, int messageId) {
        const auto& model = thread.threadModel();
        const int row = model.rowOf(keyOf(messageId));
        if (row < 0)
            return nullptr;
        return thread.layouts().layout(model.row(row), model.state(), thread.viewState(model.row(row).key),
                                       thread.width());
    }
    // Whether the row's first code block shows any colour besides the block's own text colour.
    static bool coloured(const BubbleLayout& layout) {
        for (const auto& item : layout.content) {
            if (!item.code)
                continue;
            for (const auto& range : item.code->code->formats())
                if (range.format.foreground().color() != codeRootText(false))
                    return true;
            return false;
        }
        return false;
    }

    std::unique_ptr<QWidget> window;
    std::unique_ptr<ConversationScreen> screen;
};

TEST_F(OutsideInputScreen, CodeShowsPlainAtOnceAndItsColoursWhenTheyCome) {
    const int id = conversation(QStringLiteral("Code"));
    const int round = nextRound();
    const int small =
        say(id, 1, QStringLiteral("```js\nconst answer = %1; // the first screen\n```").arg(round));
    const int bad = say(id, 2, QStringLiteral("```cpp\n") + badCode(round) + QStringLiteral("\n```"));
    signIn();
    run(chat->activateConversations(true));
    ASSERT_TRUE(waitUntil([&] { return connected() && subscribed(id); }));
    open(id);
    // The rows as they come, laid out at once in the same turn of the event loop: both blocks plain, the
    // window not held for either.
    std::optional<BubbleLayout> firstSmall, firstBad;
    ThreadView& thread = showScreen(2, [&](ThreadView& shown) {
        QObject::connect(&shown.threadModel(), &QAbstractItemModel::rowsInserted, &shown, [&] {
            if (const BubbleLayout* layout = layoutOf(shown, small); layout && !firstSmall)
                firstSmall = *layout;
            if (const BubbleLayout* layout = layoutOf(shown, bad); layout && !firstBad)
                firstBad = *layout;
        });
    });
    ASSERT_TRUE(firstSmall && firstBad);
    EXPECT_FALSE(coloured(*firstSmall)) << "coloured before the highlighter's thread could answer";
    EXPECT_TRUE(firstSmall->codePending);
    EXPECT_FALSE(coloured(*firstBad));

    // The small block takes its colours; the bad one is given up and stays plain for good.
    EXPECT_TRUE(waitUntil([&] { return coloured(*layoutOf(thread, small)); }));
    EXPECT_TRUE(waitUntil([&] { return !layoutOf(thread, bad)->codePending; }));
    EXPECT_FALSE(coloured(*layoutOf(thread, bad)));
    EXPECT_GE(CodeHighlighter::instance().abandonedRunning(), 1) << "its run still goes on alone";

    // A message that comes now is coloured by a fresh engine while that run goes on.
    const int later =
        link()
            .postAgentMessage(id, kAgent,
                              QStringLiteral("```js\nlet after = 'the abandoned run %1';\n```").arg(round))
            .id;
    EXPECT_TRUE(waitUntil([&] {
        const BubbleLayout* layout = layoutOf(thread, later);
        return layout && coloured(*layout);
    }));
}

// A picture that declares 8,000 x 8,000 pixels for a tile of 400 x 268 is refused before it is decoded; a
// picture of a sensible size shows.
TEST_F(OutsideInputScreen, APictureDeclaringFarMoreThanItsTileIsRefusedByItsHeader) {
    server.media().put(QStringLiteral("pics/huge.png"),
                       {tandrell::testkit::blankPng({8000, 8000}), "image/png"});
    server.media().putImage(QStringLiteral("pics/fine.png"), {800, 536}, Qt::darkGreen);
    const int id = conversation(QStringLiteral("Pictures"));
    const auto picture = [&](const char* name) {
        return Json{
            {"name", name},
            {"type", "image"},
            {"fileUrl", ""},
            {"mimeType", "image/png"},
            {"uploadName", ""},
            {"url", (server.baseUrl() + MediaFiles::path(QStringLiteral("pics/") + QString::fromLatin1(name)))
                        .toStdString()}};
    };
    for (const char* name : {"huge.png", "fine.png"})
        store().addMessage(id, Json{{"content", ""},
                                    {"createdAt", "2020-01-02T10:00:00.000Z"},
                                    {"senderAgentId", kAgent},
                                    {"messageType", "media"},
                                    {"media", Json::array({picture(name)})}});
    signIn();
    run(chat->activateConversations(true));
    ASSERT_TRUE(waitUntil([&] { return connected() && subscribed(id); }));
    open(id);
    showScreen(2);
    const QUrl huge(server.baseUrl() + MediaFiles::path(QStringLiteral("pics/huge.png")));
    const QUrl fine(server.baseUrl() + MediaFiles::path(QStringLiteral("pics/fine.png")));
    const QSize tile(400, 268);
    auto& loader = platform::ui::ImageLoader::instance();
    ASSERT_TRUE(waitUntil([&] { return loader.cached(fine, tile).has_value(); })) << "the tile's own load";
    ASSERT_TRUE(waitUntil(
        [&] { return !server.requestsTo(MediaFiles::path(QStringLiteral("pics/huge.png"))).empty(); }));
    // The tile's load of the huge one (shared with this one while it runs) ends refused.
    EXPECT_THROW(tandrell::testkit::waitFor(loader.load(huge, tile)), platform::ui::MediaFetchError);
    EXPECT_FALSE(loader.cached(huge, tile));
}

}  // namespace
}  // namespace tandrell::chat::screens::testkit
