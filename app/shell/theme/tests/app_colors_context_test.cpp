/*
 * Checks how a widget finds its theme: installing one on a root serves the widgets below it, and a
 * lookup with no themed ancestor throws. Real widgets are created, so a QApplication must exist
 * before these tests run.
 */
#include "shell/theme/app_colors_context.h"

#include <gtest/gtest.h>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

namespace tandrell::shell {
namespace {

TEST(AppColorsContextTest, WidgetsBelowARootReadItsPalette) {
    QWidget root;
    auto* child = new QLabel(&root);
    auto* grandChild = new QLabel(child);
    AppColorsContext::install(&root, darkTheme());
    EXPECT_EQ(AppColorsContext::appColors(grandChild), appColorExtension());
    EXPECT_TRUE(AppColorsContext::theme(grandChild).isDark());
    EXPECT_EQ(root.palette().color(QPalette::Window), appColorExtension().background);

    // A quarter-way blend differs from both stock palettes, so a match shows that the palette
    // passed explicitly wins over the theme's own, while isDark() still follows the theme.
    const AppColorsExtension blend = lightAppColorExtension().lerp(&appColorExtension(), 0.25);
    AppColorsContext::install(&root, lightTheme(), blend);
    EXPECT_EQ(AppColorsContext::appColors(child), blend);
    EXPECT_FALSE(AppColorsContext::theme(child).isDark());
}

TEST(AppColorsContextTest, PlainWidgetsBelowTheRootTakeTheThemesTextColour) {
    for (const AppTheme* theme : {&darkTheme(), &lightTheme()}) {
        QWidget root;
        auto* layout = new QVBoxLayout(&root);
        AppColorsContext::install(&root, *theme);
        auto* label = new QLabel("text");  // added after the theme, under its style sheet
        layout->addWidget(label);
        // Showing the root polishes the label, so style sheet colours have reached its palette
        // before it is read.
        root.show();
        EXPECT_EQ(label->palette().color(QPalette::WindowText), theme->colors.textPrimary);
    }
}

TEST(AppColorsContextTest, AViewOutsideAnyThemeFailsAtOnce) {
    QWidget orphan;
    EXPECT_THROW(AppColorsContext::appColors(&orphan), MissingThemeError);
    EXPECT_THROW(AppColorsContext::appColors(nullptr), MissingThemeError);
}

}  // namespace
}  // namespace tandrell::shell
