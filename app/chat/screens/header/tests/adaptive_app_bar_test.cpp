// The conversation header against the chat engine and the API double: both forms, the search and its steps.
#include "chat/screens/header/participants_dialog.h"
#include "chat/screens/header/tests/header_fixture.h"

#include "chat/screens/header/header_style.h"
#include "shell/theme/app_colors_context.h"
#include "shell/theme/color_utils.h"

#include <QtWidgets/QLineEdit>
#include <QtWidgets/QProgressBar>

namespace tandrell::chat::screens::testkit {
namespace {

class AdaptiveAppBarTest : public HeaderFixture {};

// Latin names in a right-to-left window still start at the right, beside the avatar; the texts follow the
// window when its direction changes.
TEST(HeaderTexts, StartWhereTheWindowReads) {
    QWidget window;
    auto* label = new QLabel(QStringLiteral("agent 900"), &window);
    auto* field = new QLineEdit(QStringLiteral("needle"), &window);
    keepAtReadingStart(label);
    keepAtReadingStart(field);
    struct Case {
        Qt::LayoutDirection direction;
        Qt::Alignment side;
    };
    for (const Case& c : {Case{Qt::RightToLeft, Qt::AlignRight}, Case{Qt::LeftToRight, Qt::AlignLeft},
                          Case{Qt::RightToLeft, Qt::AlignRight}}) {
        window.setLayoutDirection(c.direction);
        for (const Qt::Alignment alignment : {label->alignment(), field->alignment()}) {
            EXPECT_EQ(alignment & Qt::AlignHorizontal_Mask, c.side | Qt::AlignAbsolute) << c.direction;
        }
    }
}

TEST_F(AdaptiveAppBarTest, QuickTypingSendsOneSearchWithTheTextAsTyped) {
    showHeader(history(60, QStringLiteral("Help"), 10));
    openSearch();
    EXPECT_TRUE(search().field()->hasFocus());
    QTest::keyClicks(search().field(), QStringLiteral(" ne"));
    QTest::keyClicks(search().field(), QStringLiteral("ed"));  // all within the pause: nothing sent yet
    EXPECT_EQ(count("/searchClientConversationMessages"), 0u);
    EXPECT_TRUE(search().searchPending());
    ASSERT_TRUE(waitUntil([&] { return count("/searchClientConversationMessages") == 1; }));
    EXPECT_EQ(sent("/searchClientConversationMessages")[0].json->at("searchText"), "need");
    EXPECT_FALSE(search().searchPending());
    ASSERT_TRUE(waitUntil([&] { return chat->state().messageSearchResults.size() == 6; }));

    // Clearing searches empty at once and leaves nothing pending; so does a field of blanks.
    struct Step {
        const char* what;
        QString text;
    };
    for (const Step& step : {Step{"cleared", QString()}, Step{"blanks", QStringLiteral("   ")}}) {
        SCOPED_TRACE(step.what);
        QTest::keyClicks(search().field(), QStringLiteral("x"));
        ASSERT_TRUE(search().searchPending());
        search().field()->selectAll();
        QTest::keyClick(search().field(), Qt::Key_Backspace);
        if (!step.text.isEmpty()) {
            QTest::keyClicks(search().field(), step.text);
        }
        EXPECT_FALSE(search().searchPending());
        EXPECT_TRUE(chat->state().messageSearchResults.empty());
        EXPECT_EQ(count("/searchClientConversationMessages"), 1u);
    }
}

TEST_F(AdaptiveAppBarTest, CounterAndArrowsFollowTheHitsAndEnterStepsOnlyWithHits) {
    showHeader(history(60, QStringLiteral("Help"), 12));  // hits at 0, 12, 24, 36, 48
    openSearch();
    hold("/searchClientConversationMessages");
    QTest::keyClicks(search().field(), QStringLiteral("needle"));
    ASSERT_TRUE(waitUntil([&] { return server.heldCount(kSearchPath) == 1; }));
    ASSERT_TRUE(waitUntil([&] { return search().spinner()->isVisible(); }));
    EXPECT_FALSE(search().counter()->isVisible());
    EXPECT_FALSE(search().upButton()->isEnabled());
    EXPECT_FALSE(search().downButton()->isEnabled());
    QTest::keyClick(search().field(), Qt::Key_Return);  // no hits shown: nothing moves
    EXPECT_EQ(chat->state().messageSearchCurrentIndex, 0);
    server.releaseHeld(kSearchPath);
    ASSERT_TRUE(waitUntil([&] { return search().counter()->isVisible(); }));
    EXPECT_FALSE(search().spinner()->isVisible());
    EXPECT_EQ(search().counter()->text(), QStringLiteral("1 of 5"));
    EXPECT_TRUE(search().upButton()->isEnabled());
    EXPECT_TRUE(search().downButton()->isEnabled());

    QTest::keyClick(search().field(), Qt::Key_Return);  // the first hit is current already: on to the second
    ASSERT_TRUE(waitUntil([&] { return search().counter()->text() == QStringLiteral("2 of 5"); }));

    searchFor(QStringLiteral("zzz"), 0);
    EXPECT_FALSE(search().upButton()->isEnabled());
    EXPECT_FALSE(search().downButton()->isEnabled());
}

TEST_F(AdaptiveAppBarTest, StepsWrapBothWaysAndEachStepJumpsToItsHit) {
    const int id = history(400, QStringLiteral("Help"), 40);  // hits at 0, 40, ..., 360: ten
    showHeader(id);
    openSearch();
    searchFor(QStringLiteral("needle"), 10);
    // The results come newest first.
    const auto hit = [&](int index) {
        return static_cast<std::int64_t>(messages[id][360 - 40 * index]);
    };
    // The first hit is current as the results arrive: the thread is brought to it without a step.
    ASSERT_TRUE(waitUntil([&] { return scroller->scrolled.size() == 1; }));
    EXPECT_EQ(scroller->scrolled.back(), hit(0));
    ASSERT_TRUE(waitUntil([&] { return !chat->state().loadingMoreMessages; }));
    struct Step {
        bool down;
        const char* counter;
        int hit;
        bool scrolled;  // loaded within ten pages (pages stay loaded from step to step)
    };
    const Step steps[] = {
        {false, "10 of 10", 9,
         false},  // up from the first wraps to the oldest: beyond ten pages, only warned of
        {true, "1 of 10", 0, true},  // down from the last wraps to the first, loaded by the first jump
        {true, "2 of 10", 1, true},
        {false, "1 of 10", 0, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.counter);
        const std::size_t before = scroller->scrolled.size();
        lines.clear();
        click(step.down ? search().downButton() : search().upButton());
        ASSERT_TRUE(waitUntil([&] { return search().counter()->text() == QLatin1String(step.counter); }));
        EXPECT_EQ(chat->state().currentSearchHighlightId(), hit(step.hit));
        if (step.scrolled) {
            ASSERT_TRUE(waitUntil([&] { return scroller->scrolled.size() == before + 1; }));
            EXPECT_EQ(scroller->scrolled.back(), hit(step.hit));
        } else {
            ASSERT_TRUE(waitUntil(
                [&] { return logged("Error scrolling to message id: " + std::to_string(hit(step.hit))); }));
            EXPECT_EQ(scroller->scrolled.size(), before);
        }
        ASSERT_TRUE(waitUntil([&] { return !chat->state().loadingMoreMessages; }));
    }
}

// The window turns right to left while the search is open: the back arrow turns with it at once, without
// waiting for a new state of the chat engine.
TEST_F(AdaptiveAppBarTest, TheSearchBackArrowFollowsTheWindowsDirection) {
    showHeader(history(5, QStringLiteral("Help")));
    openSearch();
    shell::testkit::settle();
    for (const Qt::LayoutDirection direction : {Qt::RightToLeft, Qt::LeftToRight}) {
        SCOPED_TRACE(direction);
        root->setLayoutDirection(direction);
        shell::testkit::settle();
        const QImage shot = root->grab().toImage();
        QToolButton* back = search().backButton();
        const QRect area(back->mapTo(root.get(), QPoint(0, 0)), back->size());
        EXPECT_EQ(
            shell::testkit::arrowPointing(shot, area, shot.pixelColor(area.topLeft())),
            direction == Qt::RightToLeft ? shell::testkit::Pointing::right : shell::testkit::Pointing::left);
    }
}

TEST_F(AdaptiveAppBarTest, BackClosesTheSearchAndDropsAPendingOne) {
    showHeader(history(30, QStringLiteral("Help"), 10));
    openSearch();
    QTest::keyClicks(search().field(), QStringLiteral("needle"));
    ASSERT_TRUE(search().searchPending());
    click(search().backButton());
    EXPECT_FALSE(search().searchPending());
    EXPECT_TRUE(search().field()->text().isEmpty());
    ASSERT_TRUE(waitUntil([&] { return !bar->searchShown(); }));
    EXPECT_FALSE(chat->state().messageSearchActive);
    EXPECT_EQ(count("/searchClientConversationMessages"), 0u);
}

// Every state of the engine renders the header. Its icons and style sheets are made again only for a new
// colour: an icon made per state filled the pixmap cache, and a sheet set again polished the buttons again.
TEST_F(AdaptiveAppBarTest, StatesKeepTheIconsAndANewColourRemakesThem) {
    showHeader(history(5, QStringLiteral("Help")));
    const auto icons = [&] {
        std::vector<qint64> keys;
        for (QToolButton* button : {normal().closeButton(), normal().searchButton(), normal().groupButton(),
                                    search().backButton(), search().upButton(), search().downButton()})
            keys.push_back(button->icon().cacheKey());
        return keys;
    };
    const std::vector<qint64> before = icons();
    const QString sheet = normal().titleLabel()->styleSheet();
    for (const bool loading : {true, false, true, false}) {
        chat->setLoadingMoreMessages(loading);
        ASSERT_TRUE(waitUntil([&] { return bar->loadingBar()->isVisible() == loading; }));
    }
    EXPECT_EQ(icons(), before) << "the same icons through the states";
    EXPECT_EQ(normal().titleLabel()->styleSheet(), sheet);

    static shell::AppTheme recoloured = shell::lightTheme();
    const QColor colour(0x12, 0xAB, 0x34);
    recoloured.colorScheme.onPrimary = colour;
    shell::AppColorsContext::install(root.get(), recoloured);
    shell::testkit::settle();
    const std::vector<qint64> after = icons();
    for (std::size_t i = 0; i < after.size(); ++i) EXPECT_NE(after[i], before[i]) << "icon " << i;
    EXPECT_NE(normal().titleLabel()->styleSheet(), sheet);
    const QImage close = normal().closeButton()->icon().pixmap(24).toImage();
    int covered = 0;
    for (int y = 0; y < close.height(); ++y)
        for (int x = 0; x < close.width(); ++x)
            if (const QColor pixel = close.pixelColor(x, y); pixel.alpha() == 255) {
                ++covered;
                EXPECT_EQ(pixel.rgb(), colour.rgb()) << x << "," << y;
            }
    EXPECT_GT(covered, 0) << "the close icon in the new colour";
}

TEST_F(AdaptiveAppBarTest, NormalFormNamesTheConversationAndCloses) {
    const int id = history(5, QStringLiteral("Billing help"));
    showHeader(id);
    // A one-to-one conversation is named after its agent.
    EXPECT_EQ(normal().titleLabel()->toolTip(), QStringLiteral("agent %1").arg(kAgent));
    EXPECT_EQ(normal().presenceLabel()->text(),
              chat->state().currentChatUserActivity(
                  [](const QString& key) { return shell::FallbackTranslations::translate(key); },
                  cubit->state().clientId.value_or(0)));
    EXPECT_FALSE(normal().presenceLabel()->text().isEmpty());
    EXPECT_EQ(normal().closeButton()->toolTip(), QStringLiteral("Close conversation"));
    EXPECT_TRUE(normal().avatar()->pictureUrl().isEmpty());
    EXPECT_EQ(normal().avatar()->iconColor(),
              shell::ColorUtils::colorFromUsername(QStringLiteral("agent %1").arg(kAgent)));
    EXPECT_EQ(normal().avatar()->property("heroTag").toString(),
              QStringLiteral("chat-profile-avatar-%1").arg(id));
    EXPECT_FALSE(normal().groupButton()->isVisible());
    EXPECT_FALSE(bar->loadingBar()->isVisible());

    chat->setLoadingMoreMessages(true);
    ASSERT_TRUE(waitUntil([&] { return bar->loadingBar()->isVisible(); }));
    chat->setLoadingMoreMessages(false);
    ASSERT_TRUE(waitUntil([&] { return !bar->loadingBar()->isVisible(); }));

    click(normal().closeButton());
    EXPECT_FALSE(chat->state().selectedConversation);
}

TEST_F(AdaptiveAppBarTest, AGroupListsItsParticipantsClientsFirst) {
    const int id = conversation(QStringLiteral("Team"), {kAgent, 901, 902, 903}, true);
    showHeader(id);
    ASSERT_TRUE(normal().groupButton()->isVisible());
    click(normal().groupButton());
    ASSERT_TRUE(waitUntil([&] { return topDialog() != nullptr; }));
    auto* dialog = qobject_cast<ParticipantsDialog*>(topDialog());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->heading()->text(), QStringLiteral("5 Participants"));
    std::vector<QString> kinds;
    for (auto* label : dialog->findChildren<QLabel*>(QStringLiteral("participantType"))) {
        kinds.push_back(label->text());
    }
    EXPECT_EQ(kinds, (std::vector<QString>{"client", "agent", "agent", "agent", "agent"}));
    click(dialog->closeButton());
    ASSERT_TRUE(waitUntil([&] { return topDialog() == nullptr; }));
}

}  // namespace
}  // namespace tandrell::chat::screens::testkit
