/*
 * Exercises AnchoredMenu in a real 600 by 400 window: where the card lands, which row a click or
 * key chooses, and how a menu ends. The fixture's openRows opens a menu with the sample rows and
 * appends each value from its finished signal to `results`, so a test sees both what was reported
 * and how many times. An empty string there stands for a dismissal without a choice, and current
 * tells whether a menu is still open.
 */
#include "platform/ui/anchored_menu.h"

#include <gtest/gtest.h>
#include <QtCore/QDir>
#include <QtGui/QPainter>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

#include <optional>

namespace platform::ui {
namespace {

QIcon squareIcon() {
    QPixmap pixmap(20, 20);
    // The solid fill matters to the colour test, which samples the middle of a drawn icon; black
    // differs from both colours expected there.
    pixmap.fill(Qt::black);
    return QIcon(pixmap);
}

// The tests address rows by position, and the separator counts: 0 is reply, 1 copy, 2 the
// separator and 3 the destructive delete.
QList<MenuEntry> sampleRows() {
    return {MenuEntry::row("reply", "Reply", squareIcon()), MenuEntry::row("copy", "Copy", squareIcon()),
            MenuEntry::separator(), MenuEntry::row("delete", "Delete", squareIcon(), true)};
}

class AnchoredMenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        window.resize(600, 400);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    AnchoredMenu* openRows(QRect anchor = QRect(100, 100, 1, 1)) {
        auto* menu = AnchoredMenu::open(&window, anchor, sampleRows());
        QObject::connect(menu, &AnchoredMenu::finished, &window,
                         [this](const QString& v) { results.push_back(v); });
        return menu;
    }

    QPoint rowCentre(AnchoredMenu* menu, int index) { return menu->rowRect(index).center(); }

    QWidget window;
    std::vector<QString> results;
};

TEST(AnchoredMenuPlacementTest, KeepsTheCardBesideItsAnchorAndInsideTheWindow) {
    const QSize window(600, 400);
    const QSize card(160, 120);
    struct Case {
        const char* what;
        QRect anchor;
        Qt::LayoutDirection direction;
        QPoint expected;
    };
    // The card is 160 by 120 and the margin 8. Starting at 500 it would run to 659, so its last
    // column lies on the anchor instead: 500 - 160 + 1 = 341. Too low is lifted to 400 - 120 - 8 =
    // 272. The wide anchor spans 200 to 399; right to left, the card ends with it, at 399 - 160 +
    // 1 = 240.
    const Case cases[] = {
        {"start edge on the anchor", QRect(100, 50, 1, 1), Qt::LeftToRight, {100, 50}},
        {"nearer the far side: end edge on the anchor", QRect(500, 50, 1, 1), Qt::LeftToRight, {341, 50}},
        {"too low: lifted inside", QRect(100, 390, 1, 1), Qt::LeftToRight, {100, 272}},
        {"at the very corner: margins kept", QRect(0, 0, 1, 1), Qt::LeftToRight, {8, 8}},
        {"wide anchor, centred, left to right", QRect(200, 10, 200, 1), Qt::LeftToRight, {200, 10}},
        {"wide anchor, centred, right to left", QRect(200, 10, 200, 1), Qt::RightToLeft, {240, 10}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AnchoredMenu::placement(c.anchor, card, window, c.direction), c.expected) << c.what;
    }
    // A window smaller than the card keeps the card at the margin.
    EXPECT_EQ(AnchoredMenu::placement(QRect(50, 50, 1, 1), card, QSize(100, 100), Qt::LeftToRight),
              QPoint(8, 8));
}

TEST_F(AnchoredMenuTest, ClickingARowGivesItsValueOnceAndTheMenuGoes) {
    QPointer<AnchoredMenu> menu = openRows();
    EXPECT_EQ(AnchoredMenu::current(&window), menu.data());
    QTest::mouseClick(menu->card(), Qt::LeftButton, {}, rowCentre(menu, 1));
    EXPECT_EQ(results, (std::vector<QString>{"copy"}));
    EXPECT_EQ(AnchoredMenu::current(&window), nullptr);
    // The menu stops being current at once but may be deleted only later, so the test waits. The
    // count afterwards shows that deletion reports no second value.
    EXPECT_TRUE(QTest::qWaitFor([&] { return menu.isNull(); }));
    EXPECT_EQ(results.size(), 1u);
}

TEST_F(AnchoredMenuTest, APressOutsideOrEscapeDismissesWithNothing) {
    auto* menu = openRows();
    QTest::mouseClick(menu, Qt::LeftButton, {}, QPoint(590, 390));
    menu = openRows();
    QTest::keyClick(menu, Qt::Key_Escape);
    EXPECT_EQ(results, (std::vector<QString>{QString(), QString()}));
}

TEST_F(AnchoredMenuTest, ClickingTheDividerOrAReleaseWithoutAPressChoosesNothing) {
    auto* menu = openRows();
    QTest::mouseClick(menu->card(), Qt::LeftButton, {}, rowCentre(menu, 2));
    // The release of the click that opened the menu lands on it without a press of its own.
    QTest::mouseRelease(menu->card(), Qt::LeftButton, {}, rowCentre(menu, 0));
    // Row 0 could be chosen, so an empty list here means that the missing press is what held it
    // back.
    EXPECT_TRUE(results.empty());
    EXPECT_EQ(AnchoredMenu::current(&window), menu);
}

TEST_F(AnchoredMenuTest, TheKeyboardWalksRowsSkippingDividers) {
    struct Case {
        const char* what;
        std::vector<Qt::Key> keys;
        QString chosen;
    };
    // Down visits 0, 1 and 3, since 2 is the separator; End then Up goes from 3 to 1. With nothing
    // highlighted, Down starts at 0 and Up at 3.
    const Case cases[] = {
        {"down once: the first row", {Qt::Key_Down, Qt::Key_Return}, "reply"},
        {"down three times: over the divider",
         {Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Enter},
         "delete"},
        {"up from nothing: the last row", {Qt::Key_Up, Qt::Key_Space}, "delete"},
        {"down past the end wraps", {Qt::Key_End, Qt::Key_Down, Qt::Key_Return}, "reply"},
        {"up over the divider", {Qt::Key_End, Qt::Key_Up, Qt::Key_Return}, "copy"},
        {"tab walks like down", {Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Return}, "copy"},
    };
    for (const Case& c : cases) {
        // A menu left open by one case would be dismissed by the next openRows, after this clear,
        // so each case has to end its own menu by choosing a row.
        results.clear();
        auto* menu = openRows();
        for (Qt::Key key : c.keys) {
            QTest::keyClick(menu, key);
        }
        EXPECT_EQ(results, (std::vector<QString>{c.chosen})) << c.what;
    }
}

TEST_F(AnchoredMenuTest, ReturnWithNothingHighlightedKeepsTheMenuOpen) {
    auto* menu = openRows();
    QTest::keyClick(menu, Qt::Key_Return);
    EXPECT_TRUE(results.empty());
    EXPECT_EQ(AnchoredMenu::current(&window), menu);
}

TEST_F(AnchoredMenuTest, DestructiveRowsAreDrawnInTheDestructiveColour) {
    MenuLook look;
    look.destructive = QColor(200, 0, 0);
    look.text = QColor(0, 0, 200);
    look.icon = QColor(0, 0, 200);
    auto* menu = AnchoredMenu::open(&window, QRect(100, 100, 1, 1), sampleRows(), look);
    EXPECT_EQ(menu->rowColor(3), look.destructive);
    EXPECT_EQ(menu->rowColor(0), look.text);
    // The icon at the row's start is painted in it.
    const QImage image = menu->card()->grab().toImage();
    const QRect row = menu->rowRect(3);
    // Half an icon past the padding is the icon's centre, away from the blended edges of the
    // square.
    const QColor iconPixel = image.pixelColor(look.horizontalPadding + look.iconSize / 2, row.center().y());
    EXPECT_EQ(iconPixel.rgb(), look.destructive.rgb());
    const QColor otherIcon =
        image.pixelColor(look.horizontalPadding + look.iconSize / 2, menu->rowRect(0).center().y());
    EXPECT_EQ(otherIcon.rgb(), look.icon.rgb());
}

TEST_F(AnchoredMenuTest, OpeningAnotherMenuDismissesTheFirst) {
    openRows();
    auto* second = openRows(QRect(300, 200, 1, 1));
    // One empty string only: the first menu was dismissed and the second has reported nothing.
    EXPECT_EQ(results, (std::vector<QString>{QString()}));
    EXPECT_EQ(AnchoredMenu::current(&window), second);
}

TEST_F(AnchoredMenuTest, AGlobalPointAndAnAnchorWidgetPlaceTheCard) {
    const QPoint global = window.mapToGlobal(QPoint(120, 80));
    auto* menu = AnchoredMenu::openAt(&window, global, sampleRows());
    EXPECT_EQ(menu->card()->pos(), QPoint(120, 80));
    menu->close();
    auto* button = new QWidget(&window);
    button->setGeometry(40, 60, 30, 20);
    button->show();
    menu = AnchoredMenu::openUnder(button, sampleRows());
    // The button's bottom edge gives the height, 60 + 20 = 80, and its left edge the 40.
    EXPECT_EQ(menu->card()->pos(), QPoint(40, 80));
}

// The menu covers the whole window, but it reads (rows, placement) like the part of it that opened it: an
// application whose own root widget is right to left inside a left-to-right window gets a right-to-left menu.
TEST_F(AnchoredMenuTest, ReadsInTheDirectionOfWhatOpenedIt) {
    auto* root = new QWidget(&window);
    root->setLayoutDirection(Qt::RightToLeft);
    root->setGeometry(window.rect());
    auto* row = new QWidget(root);
    row->setGeometry(100, 50, 400, 100);
    root->show();
    // The same global point is used both times; only the widget that opens the menu differs. `row`
    // inherits right to left from its parent, while the window itself stays left to right.
    auto* menu = AnchoredMenu::openAt(row, window.mapToGlobal(QPoint(300, 80)), sampleRows());
    EXPECT_EQ(menu->layoutDirection(), Qt::RightToLeft);
    menu->close();
    menu = AnchoredMenu::openAt(&window, window.mapToGlobal(QPoint(300, 80)), sampleRows());
    EXPECT_EQ(menu->layoutDirection(), Qt::LeftToRight);
}

TEST_F(AnchoredMenuTest, ContentClosesTheMenuWithItsOwnValue) {
    auto* content = new QWidget;
    content->setFixedSize(264, 40);
    auto* menu = AnchoredMenu::openContent(&window, QRect(10, 10, 280, 1), content);
    std::optional<QString> got;
    QObject::connect(menu, &AnchoredMenu::finished, [&](const QString& v) { got = v; });
    EXPECT_EQ(content->parentWidget(), menu->card());
    EXPECT_GE(menu->card()->width(), 264);
    menu->close("\U0001F44D");
    EXPECT_EQ(got, QString("\U0001F44D"));
}

TEST_F(AnchoredMenuTest, FollowsTheWindowWhenItIsResized) {
    // After the shrink to 300 by 200 the anchor at 500, 300 lies outside the window, so the last
    // check passes only if the card is placed again.
    auto* menu = openRows(QRect(500, 300, 1, 1));
    window.resize(300, 200);
    EXPECT_EQ(menu->geometry(), window.rect());
    EXPECT_TRUE(window.rect().contains(menu->card()->geometry()));
}

}  // namespace
}  // namespace platform::ui
