// The whole conversation screen (header, search, jumps, message actions) over the real chat engine and the
// doubles, driven by real mouse and key events.
#include "chat/screens/conversation/tests/conversation_fixture.h"
#include "chat/screens/header/adaptive_app_bar.h"
#include "chat/screens/header/conversation_app_bar.h"
#include "chat/screens/header/search_app_bar.h"
#include "shell/widgets/forced_app_updater.h"
#include "testing/support/browser_double.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QToolButton>

#include <gtest/gtest.h>

namespace tandrell::chat::screens::testkit {
namespace {

class ConversationScreenTest : public ConversationFixture {
protected:
    const BubbleLayout* layoutOf(int messageId) {
        const int row = rowOf(messageId);
        if (row < 0)
            return nullptr;
        return thread().layouts().layout(thread().threadModel().row(row), thread().threadModel().state(),
                                         thread().viewState(keyOf(messageId)), thread().width());
    }
    // A point of a row's content, in the viewport.
    QPoint onRow(int messageId, QPointF content) {
        const BubbleLayout* layout = layoutOf(messageId);
        EXPECT_NE(layout, nullptr);
        if (!layout)
            return {};
        return rectOf(keyOf(messageId)).topLeft() + (layout->origin + layout->scale * content).toPoint();
    }
    bool showsRow(int messageId) {
        return rowOf(messageId) >= 0 && rectOf(keyOf(messageId)).intersects(thread().viewport()->rect());
    }

    // The platform's opener hands the system's browser what it would open.
    tandrell::testkit::BrowserDouble browser;
};

TEST_F(ConversationScreenTest, ALinkAndALinkCardOpenInTheBrowser) {
    const int id = conversation(QStringLiteral("Billing"));
    const int text = message(id, 1, "Read https://help.example.org/start?from=chat first");
    // On the loopback: the preview fetcher refuses it at once, and the card is put in as its fetch would.
    const std::string page = server.baseUrl().toStdString() + "/files/help";
    const int card = message(id, 2, page);
    signIn();
    run(chat->activateConversations(true));
    ASSERT_TRUE(waitUntil([&] { return connected() && subscribed(id); }));
    open(id);
    showScreen({640, 720}, 2);

    const BubbleLayout* layout = layoutOf(text);
    ASSERT_NE(layout, nullptr);
    ASSERT_FALSE(layout->content.empty());
    ASSERT_TRUE(layout->content[0].text.has_value());
    ASSERT_EQ(layout->content[0].text->links.size(), 1u);
    QTest::mouseClick(thread().viewport(), Qt::LeftButton, {},
                      onRow(text, layout->content[0].text->links[0].first.center()));
    ASSERT_TRUE(waitUntil([&] { return browser.opened.size() == 1; }));
    EXPECT_EQ(browser.opened[0], QUrl(QStringLiteral("https://help.example.org/start?from=chat")));

    LinkPreviewData preview;
    preview.url = QUrl(QString::fromStdString(page));
    preview.title = QStringLiteral("Help centre");
    preview.description = QStringLiteral("Answers to common questions");
    thread().changeViewState(keyOf(card), [&](BubbleViewState& view) { view.linkPreview = preview; });
    settle();
    layout = layoutOf(card);
    ASSERT_NE(layout, nullptr);
    ASSERT_TRUE(layout->linkCard.has_value()) << "the card is laid out";
    thread().scrollToRow(rowOf(card), false);
    settle();
    layout = layoutOf(card);
    ASSERT_NE(layout, nullptr);
    ASSERT_TRUE(thread().viewport()->rect().contains(onRow(card, layout->linkCard->rect.center())));
    QTest::mouseClick(thread().viewport(), Qt::LeftButton, {}, onRow(card, layout->linkCard->rect.center()));
    ASSERT_TRUE(waitUntil([&] { return browser.opened.size() == 2; }));
    EXPECT_EQ(browser.opened[1], QUrl(QString::fromStdString(page)));
}

// New results make their first hit current; the thread brings it into view without a step, loading the
// older pages it is in.
TEST_F(ConversationScreenTest, TheCurrentSearchHitComesIntoViewAsTheResultsArrive) {
    const int id = conversation(QStringLiteral("Billing"));
    std::vector<int> made;
    for (int i = 0; i < 45; ++i)
        made.push_back(message(id, i, i == 2 ? "the needle" : "hay " + std::to_string(i)));
    signIn();
    run(chat->activateConversations(true));
    ASSERT_TRUE(waitUntil([&] { return connected() && subscribed(id); }));
    open(id);
    showScreen({640, 560}, 30);
    const int hit = made[2];
    ASSERT_LT(rowOf(hit), 0) << "the hit is older than the first page";

    auto* header = screen->findChild<AdaptiveAppBar*>();
    ASSERT_NE(header, nullptr);
    QTest::mouseClick(header->normalBar()->searchButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return header->searchShown() && header->searchBar()->field()->hasFocus(); }));
    QTest::keyClicks(header->searchBar()->field(), QStringLiteral("needle"));
    ASSERT_TRUE(waitUntil([&] { return header->searchBar()->counter()->isVisible(); }));
    EXPECT_EQ(header->searchBar()->counter()->text(), QStringLiteral("1 of 1"));

    ASSERT_TRUE(waitUntil([&] { return showsRow(hit); })) << "no step was needed";
    EXPECT_GE(count("/getChatMessages"), 2u);
}

// The update check stands at the top of the column, above the message area.
TEST_F(ConversationScreenTest, TheUpdateCheckStandsAboveTheMessages) {
    openConversation(3);
    showScreen({640, 560}, 3);
    auto* updater = shown().body()->findChild<shell::ForcedAppUpdater*>();
    ASSERT_NE(updater, nullptr);
    QWidget* area = thread().parentWidget();
    EXPECT_EQ(updater->parentWidget(), area->parentWidget()) << "in the same column";
    EXPECT_LE(updater->geometry().bottom(), area->geometry().top());
    EXPECT_TRUE(waitUntil([&] { return updater->checked(); }));
}

}  // namespace
}  // namespace tandrell::chat::screens::testkit
