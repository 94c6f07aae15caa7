// The source picker: what it preselects, what "Share" and "Cancel" give, its empty tabs, and its pictures.
#include "calls/media/source_picker_dialog.h"
#include "screenshot_support.h"

#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace tandrell::calls {
namespace {

using platform::rtc::DesktopSource;
using shell::testkit::Scene;

// Builds a 320 by 180 picture filled with the colour, framed in white and carrying the label in
// its centre, so that a source can be recognised in the saved screenshots.
QImage thumbnail(QColor colour, const QString& label) {
    QImage image(320, 180, QImage::Format_RGB32);
    image.fill(colour);
    QPainter painter(&image);
    painter.setPen(Qt::white);
    // The far edges move in by 9 and the near ones by 8 because a one-pixel outline covers one
    // pixel more than its rectangle's size. The frame runs from x 8 to 311 in a picture of 0 to
    // 319, which leaves 8 pixels free on both sides.
    painter.drawRect(image.rect().adjusted(8, 8, -9, -9));
    painter.drawText(image.rect(), Qt::AlignCenter, label);
    return image;
}

// The id counts from 0 and the shown name from 1, so screen(0, ...) is "screen:0" with the name
// "Screen 1". The 0 before the thumbnail stands where window() puts its window id.
DesktopSource screen(int index, QRect geometry) {
    const QString name = QStringLiteral("Screen %1").arg(index + 1);
    return {DesktopSource::Type::Screen,
            QStringLiteral("screen:%1").arg(index),
            name,
            geometry,
            0,
            thumbnail(QColor(0x30, 0x60, 0xA0), name)};
}

// The number goes in twice, as text in the id and as the plain window id: window(12, ...) gives
// "window:12" and 12. The share test checks both, so they must stay in step.
DesktopSource window(quint64 id, const QString& title) {
    return {DesktopSource::Type::Window,
            QStringLiteral("window:%1").arg(id),
            title,
            QRect(0, 0, 800, 600),
            id,
            thumbnail(QColor(0x50, 0x50, 0x50), title)};
}

// Finds the label through the list's parent, since it is not a child of the list. isVisibleTo()
// asks whether the label would show if that parent did, so it also works for the tab that is not
// current. A missing or hidden label gives an empty text, which fails the comparison instead of
// crashing.
QString emptyText(QListWidget* list) {
    const auto* label = list->parentWidget()->findChild<QLabel*>(QStringLiteral("emptyText"));
    return label && label->isVisibleTo(list->parentWidget()) ? label->text() : QString();
}

TEST(SourcePickerChoice, ThePrimaryScreenIsTheOneAtTheDesktopsOriginElseTheFirst) {
    struct Case {
        const char* name;
        std::vector<QRect> geometries;
        int primary;
    };
    // The offscreen platform's own screen sits at the origin too, so the geometries avoid its size.
    const Case cases[] = {
        {"origin second", {QRect(1000, 0, 1000, 700), QRect(0, 0, 1000, 700)}, 1},
        {"origin first", {QRect(0, 0, 1000, 700), QRect(1000, 0, 1000, 700)}, 0},
        {"no origin", {QRect(10, 10, 1000, 700), QRect(2000, 0, 1000, 700)}, 0},
        {"one screen", {QRect(0, 0, 1000, 700)}, 0},
    };
    for (const Case& c : cases) {
        std::vector<DesktopSource> screens;
        for (std::size_t i = 0; i < c.geometries.size(); ++i) {
            screens.push_back(screen(static_cast<int>(i), c.geometries[i]));
        }
        // The rule is checked on its own here and then through a dialog built from the same
        // screens, so a dialog that ignored the rule would fail too. For "origin second" both must
        // point at index 1, the source "screen:1".
        EXPECT_EQ(SourcePickerDialog::primaryScreen(screens), c.primary) << c.name;
        SourcePickerDialog dialog(screens, {});
        // The choice must exist as soon as the dialog is constructed, as it is never shown here.
        // The assertion also guards the dereference that follows.
        ASSERT_TRUE(dialog.selected()) << c.name;
        EXPECT_EQ(dialog.selected()->id, screens[static_cast<std::size_t>(c.primary)].id) << c.name;
    }
}

TEST(SourcePickerChoice, ShareGivesWhatIsHighlightedInTheShownTabAndCancelGivesNothing) {
    const std::vector<DesktopSource> screens{screen(0, QRect(0, 0, 1000, 700))};
    const std::vector<DesktopSource> windows{window(11, "Editor"), window(12, "Terminal")};
    {
        SourcePickerDialog dialog(screens, windows);
        dialog.show();
        EXPECT_EQ(dialog.windowTitle(), "Choose what to share");
        EXPECT_EQ(dialog.tabs()->tabText(0), "Entire Screen");
        EXPECT_EQ(dialog.tabs()->tabText(1), "Window");
        EXPECT_EQ(dialog.shareButton()->text(), "Share");
        // The preselected screen stays behind in the first tab, yet "Share" must go dead: only the
        // current tab's highlight counts. Highlighting row 1, the second window, brings the button
        // back, and its id 12 is what must come out.
        dialog.tabs()->setCurrentIndex(1);
        EXPECT_FALSE(dialog.shareButton()->isEnabled()) << "nothing is highlighted among the windows yet";
        dialog.windowList()->setCurrentRow(1);
        ASSERT_TRUE(dialog.shareButton()->isEnabled());
        dialog.shareButton()->click();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        ASSERT_TRUE(dialog.chosen());
        EXPECT_EQ(dialog.chosen()->id, "window:12");
        EXPECT_EQ(dialog.chosen()->windowId, 12u);
    }
    {
        // A fresh dialog has a screen preselected, so this shows that "Cancel" drops a highlight
        // that was there, and not merely that nothing had been picked.
        SourcePickerDialog dialog(screens, windows);
        dialog.show();
        auto* cancel = dialog.findChild<QPushButton*>(QStringLiteral("cancel"));
        ASSERT_NE(cancel, nullptr);
        EXPECT_EQ(cancel->text(), "Cancel");
        cancel->click();
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
        EXPECT_FALSE(dialog.chosen());
    }
}

TEST(SourcePickerChoice, EmptyTabsSaySoAndCannotShare) {
    SourcePickerDialog dialog({}, {});
    dialog.show();
    EXPECT_EQ(emptyText(dialog.screenList()), "No screens available");
    EXPECT_EQ(emptyText(dialog.windowList()), "No windows available");
    EXPECT_FALSE(dialog.shareButton()->isEnabled());
    // Clicking a disabled button does nothing in Qt, so the dialog must not end up accepted even
    // when the click is forced.
    dialog.shareButton()->click();
    EXPECT_NE(dialog.result(), QDialog::Accepted);
}

// Saves six pictures, three scenes by two tabs, and one more of the empty dialog. Nothing compares
// the pictures here; the test fails only when a window is not exposed in time.
TEST(SourcePickerLook, Screenshots) {
    const std::vector<DesktopSource> screens{screen(0, QRect(0, 0, 1920, 1080)),
                                             screen(1, QRect(1920, 0, 1280, 1024))};
    const std::vector<DesktopSource> windows{
        window(11, "Editor — notes.txt"), window(12, "Terminal"),
        window(13, "A window whose title is much too long to fit below it")};
    const Scene scenes[] = {{false, false}, {true, false}, {false, true}};
    for (const Scene& scene : scenes) {
        for (const int tab : {0, 1}) {
            std::unique_ptr<QWidget> root(shell::testkit::sceneRoot(
                scene,
                [&](QWidget* context) {
                    auto* dialog = new SourcePickerDialog(screens, windows, context);
                    // A dialog is a window of its own even when it has a parent. Plain widget
                    // flags turn it into a child drawn inside the scene's root, which is the
                    // widget the screenshot is taken of.
                    dialog->setWindowFlags(Qt::Widget);
                    dialog->tabs()->setCurrentIndex(tab);
                    if (tab == 1) {
                        // The window list starts without a highlight, so a row is picked to get
                        // the highlight and the enabled button into the picture.
                        dialog->windowList()->setCurrentRow(0);
                    }
                    return dialog;
                },
                {760, 520}));
            root->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(root.get()));
            shell::testkit::settle(80);
            shell::testkit::saveScreenshot(
                root.get(),
                QStringLiteral("source_picker_%1_%2").arg(tab == 0 ? "screens" : "windows", scene.suffix()));
        }
    }
    // With both lists empty one picture of the first tab is enough, as no tab is switched.
    std::unique_ptr<QWidget> root(shell::testkit::sceneRoot(Scene{},
                                                            [](QWidget* context) {
                                                                auto* dialog =
                                                                    new SourcePickerDialog({}, {}, context);
                                                                dialog->setWindowFlags(Qt::Widget);
                                                                return dialog;
                                                            },
                                                            {760, 520}));
    root->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(root.get()));
    shell::testkit::settle(80);
    shell::testkit::saveScreenshot(root.get(), QStringLiteral("source_picker_empty_light"));
}

}  // namespace
}  // namespace tandrell::calls
