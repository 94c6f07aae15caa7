/*
 * Exercises deletion by grapheme, the recents kept through a preference store, and pointer input
 * on the painted emoji grid. The cells are no widgets, so tests work out a cell's place from the
 * grid's width and EmojiPanel::kColumns, click there, and compare the emojiPicked signal with
 * shownEmoji(), which lists the emoji in cell order. Looks are judged on grabbed images by the
 * saturation and brightness of their pixels, after the panel has been shown and exposed. Category
 * -1 is the recents, 0 the first category of the table.
 */
#include "chat/screens/composer/emoji_panel.h"
#include "platform/system/preference_store.h"
#include "testing/support/wait_for.h"

#include <gtest/gtest.h>
#include <QtCore/QTemporaryDir>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QToolButton>

namespace tandrell::chat::screens {
namespace {

// The painted grid of emoji inside the panel's scroll area: its one direct child that is no heading.
QWidget* gridOf(EmojiPanel& panel) {
    QWidget* grid = nullptr;
    for (QWidget* child :
         panel.findChild<QScrollArea*>()->widget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (qobject_cast<QLabel*>(child) == nullptr)
            grid = child;
    }
    // Null when the area holds only headings, so callers assert on it before they click.
    return grid;
}

TEST(EmojiPanelTest, BackspaceRemovesOneGraphemeOrTheSelection) {
    struct Case {
        const char* name;
        QString text;
        // Positions count UTF-16 code units. The waving hand with a tone takes 4, so deleting at 8
        // leaves the cursor at 4. With -1 for both the text is edited at its end: the joined
        // family goes as a whole and only "x" stays. A selection may run backwards: 4 to 1 in
        // "abcdef" removes "bcd" and puts the cursor at 1.
        int start, end;
        QString expected;
        int cursor;
    };
    const Case cases[] = {
        {"a letter", QStringLiteral("abc"), 3, 3, QStringLiteral("ab"), 2},
        {"an emoji of two code units", QStringLiteral("a😀"), 3, 3, QStringLiteral("a"), 1},
        {"a joined family", QStringLiteral("x👩‍👩‍👧"), -1, -1, QStringLiteral("x"), 1},
        {"a skin tone stays with its emoji", QStringLiteral("👋🏽👋🏽"), 8, 8,
         QStringLiteral("👋🏽"), 4},
        {"a flag", QStringLiteral("🇩🇪!"), 4, 4, QStringLiteral("!"), 0},
        {"at the start nothing", QStringLiteral("abc"), 0, 0, QStringLiteral("abc"), 0},
        {"a selection goes whole", QStringLiteral("abcdef"), 4, 1, QStringLiteral("aef"), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const GraphemeEdit edit = removeGraphemeBefore(c.text, c.start, c.end);
        EXPECT_EQ(edit.text, c.expected);
        EXPECT_EQ(edit.cursor, c.cursor);
    }
}

TEST(EmojiPanelTest, RecentsComeFirstAreCappedAndKeptInThePreferenceFile) {
    QTemporaryDir folder;
    // Declared before both panels, as their recents keep using it through a pointer.
    platform::system::PreferenceStore store(folder.filePath(QStringLiteral("prefs.json")));
    {
        // This panel ends with its block, so the second one can know the recents only from the
        // store.
        EmojiPanel panel{EmojiRecents(&store)};
        EXPECT_EQ(panel.currentCategory(), 0) << "without recents the first category shows";
        // The first tab of the bar is the recently used one.
        QTest::mouseClick(panel.findChildren<QToolButton*>().front(), Qt::LeftButton);
        EXPECT_EQ(panel.currentCategory(), -1);
        EXPECT_TRUE(panel.emptyLabel()->isVisibleTo(&panel));
        EXPECT_EQ(panel.emptyLabel()->text(), QStringLiteral("No Recents"));
        const auto& smileys = emojiCategories().front().entries;
        // The picks run from 0 to 29, so the newest is 29 and the oldest is 0.
        for (int i = 0; i < 30; ++i) {
            panel.pick(QString::fromUtf8(smileys[static_cast<std::size_t>(i)].emoji));
        }
        // Moves 5 ahead of 29. The order is then 5, 29, 28 and so on, with 5 missing from its old
        // place.
        panel.pick(QString::fromUtf8(smileys[5].emoji));  // used again: to the front, not twice
    }
    EmojiPanel reopened{EmojiRecents(&store)};
    EXPECT_EQ(reopened.currentCategory(), -1) << "recents are the first tab";
    const QList<QToolButton*> tabs = reopened.findChildren<QToolButton*>();
    EXPECT_TRUE(tabs.front()->isChecked()) << "and the bar shows it as the one open";
    const QStringList shown = reopened.shownEmoji();
    ASSERT_EQ(shown.size(), EmojiRecents::kLimit);
    const auto& smileys = emojiCategories().front().entries;
    EXPECT_EQ(shown.front(), QString::fromUtf8(smileys[5].emoji));
    EXPECT_EQ(shown[1], QString::fromUtf8(smileys[29].emoji));
    EXPECT_EQ(shown.count(QString::fromUtf8(smileys[5].emoji)), 1);
    // Holds only while kLimit is below 30, the number of different emoji picked above.
    EXPECT_FALSE(shown.contains(QString::fromUtf8(smileys[0].emoji))) << "the oldest beyond the limit went";
    EXPECT_TRUE(store.getString(QString::fromLatin1(EmojiRecents::kKey)).has_value());
}

// The grid starts at the reading side, as the category bar does, and a click picks the cell it shows there.
TEST(EmojiPanelTest, AClickPicksTheEmojiDrawnUnderItInEitherDirection) {
    // Filled in the left to right pass and compared in the right to left one, so it must live
    // outside the loop.
    QImage firstCell;
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        SCOPED_TRACE(direction == Qt::LeftToRight ? "left to right" : "right to left");
        EmojiPanel panel;
        panel.setLayoutDirection(direction);
        panel.resize(420, EmojiPanel::kHeight);
        panel.show();
        panel.showCategory(0);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
        QWidget* grid = gridOf(panel);
        ASSERT_NE(grid, nullptr);
        // The spy has to be connected before the click, or the signal would be missed.
        QSignalSpy picked(&panel, &EmojiPanel::emojiPicked);
        const int cell = grid->width() / EmojiPanel::kColumns;
        // The middle of the first cell, counted from the left or the right edge. In a grid 400
        // wide with cells of 40, that is x 20 or x 380.
        const QPoint readingStart(direction == Qt::LeftToRight ? cell / 2 : grid->width() - cell / 2,
                                  cell / 2);
        QTest::mouseClick(grid, Qt::LeftButton, {}, readingStart);
        ASSERT_EQ(picked.size(), 1);
        EXPECT_EQ(picked[0][0].toString(), panel.shownEmoji().front());
        // Goes back half a cell from the clicked point to the cell's corner, so the image covers
        // the very cell that was picked.
        const QImage drawn =
            grid->grab(QRect(readingStart - QPoint(cell / 2, cell / 2), QSize(cell, cell))).toImage();
        if (firstCell.isNull())
            firstCell = drawn;
        else
            EXPECT_EQ(drawn, firstCell) << "the first emoji is drawn where it is picked";
    }
}

// The panel draws colour emoji whatever font it inherits: a text face such as DejaVu Sans has outlines of the
// first smileys, and an application font that names no emoji face would otherwise draw them in grey.
TEST(EmojiPanelTest, EmojiAreDrawnInColourWhateverTheInheritedFont) {
    EmojiPanel panel;
    QFont textOnly = panel.font();
    textOnly.setFamilies({QStringLiteral("DejaVu Sans")});
    panel.setFont(textOnly);
    panel.resize(420, EmojiPanel::kHeight);
    panel.show();
    panel.showCategory(0);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    // A guard for the pixel count: the grinning face must really be in the first cell, being one
    // that the text face could draw as a plain outline.
    ASSERT_EQ(panel.shownEmoji().front(), QString::fromUcs4(U"\U0001F600"));
    QWidget* grid = gridOf(panel);
    ASSERT_NE(grid, nullptr);
    const int cell = grid->width() / EmojiPanel::kColumns;
    const QImage drawn = grid->grab(QRect(0, 0, cell, cell)).toImage();
    int coloured = 0;
    for (int y = 0; y < drawn.height(); ++y) {
        for (int x = 0; x < drawn.width(); ++x) {
            const QColor pixel = drawn.pixelColor(x, y);
            // Grey, black and white have little or no saturation and do not count. The comparison
            // adds 1 or 0 per pixel.
            coloured += pixel.hsvSaturation() > 120 && pixel.value() > 120;
        }
    }
    // For a cell of 40 this asks for more than 160 coloured pixels, well beyond stray tinted
    // edges.
    EXPECT_GT(coloured, cell * cell / 10) << "the grinning face is drawn in colour";
}

// A right click offers the tones of an emoji at the size of the grid, not at the size of a menu's text.
TEST(EmojiPanelTest, ARightClickOffersTheTonesAtTheGridsSize) {
    EmojiPanel panel;
    panel.resize(420, EmojiPanel::kHeight);
    panel.show();
    panel.showCategory(0);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    const int wave = static_cast<int>(panel.shownEmoji().indexOf(QStringLiteral("👋")));
    // indexOf gives -1 for an emoji that is not shown, which would lead to a point outside the
    // grid.
    ASSERT_GE(wave, 0);
    QWidget* grid = gridOf(panel);
    ASSERT_NE(grid, nullptr);
    const int cell = grid->width() / EmojiPanel::kColumns;
    // The remainder is the column and the quotient the row, plus half a cell to reach the middle.
    // With 8 columns, index 25 would be column 1 of row 3.
    const QPoint at((wave % EmojiPanel::kColumns) * cell + cell / 2,
                    (wave / EmojiPanel::kColumns) * cell + cell / 2);
    QTest::mouseClick(grid, Qt::RightButton, {}, at);
    // The click has returned while the menu is still to be used, so the panel must open it without
    // blocking; a menu run by exec() would hold the test inside mouseClick.
    auto* menu = panel.findChild<QMenu*>();
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(testkit::waitUntil([&] { return menu->isVisible(); }));
    const QList<QAction*> forms = menu->actions();
    ASSERT_EQ(forms.size(), 6) << "the emoji and its five tones";
    // The coloured outline of the darkest tone, as tall as the grid draws its emoji.
    const QImage drawn = menu->grab(menu->actionGeometry(forms.back())).toImage();
    // Starts as an empty range. If no pixel matches, the height below comes out negative and the
    // check fails.
    int top = drawn.height(), bottom = -1;
    for (int y = 0; y < drawn.height(); ++y) {
        for (int x = 0; x < drawn.width(); ++x) {
            const QColor pixel = drawn.pixelColor(x, y);
            // The limits are lower than for the grinning face, because the darkest tone is dark
            // and less saturated; the upper bound on brightness leaves out a near-white
            // background.
            if (pixel.hsvSaturation() > 60 && pixel.value() > 40 && pixel.value() < 250) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    // Two thirds of the emoji size less 4, multiplied before dividing to lose less to rounding: a
    // size of 28 would ask for 16 rows.
    EXPECT_GE(bottom - top + 1, (EmojiPanel::kEmojiSize - 4) * 2 / 3);
    QSignalSpy picked(&panel, &EmojiPanel::emojiPicked);
    // Both the action's rectangle and the click are in the menu's own coordinates, so no mapping
    // is needed.
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(forms.back()).center());
    ASSERT_EQ(picked.size(), 1);
    EXPECT_EQ(picked[0][0].toString(), QStringLiteral("👋🏿"));
}

TEST(EmojiPanelTest, TheGeneratedTableHasEveryCategoryAndToneForms) {
    const auto& categories = emojiCategories();
    ASSERT_EQ(categories.size(), 8u);
    bool tones = false;
    for (const EmojiCategory& category : categories) {
        EXPECT_GT(category.entries.size(), 20u);
        for (const EmojiEntry& entry : category.entries) {
            // One entry with tones anywhere in the table is enough; most categories need have
            // none.
            tones = tones || entry.hasTones();
        }
    }
    EXPECT_TRUE(tones);
    // The waving hand and its five tones.
    const auto& people = categories.front().entries;
    const auto wave = std::find_if(people.begin(), people.end(), [](const EmojiEntry& e) {
        return QString::fromUtf8(e.emoji) == QStringLiteral("👋");
    });
    ASSERT_NE(wave, people.end());
    ASSERT_TRUE(wave->hasTones());
    // Index 4 is the last of the five tones, the same form that the menu lists at its end.
    EXPECT_EQ(QString::fromUtf8(wave->tones[4]), QStringLiteral("👋🏿"));
    EmojiPanel panel;
    // The height is fixed by the panel itself: it holds before any resize, layout or show.
    EXPECT_EQ(panel.height(), EmojiPanel::kHeight);
}

}  // namespace
}  // namespace tandrell::chat::screens
