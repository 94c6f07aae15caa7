/*
 * Pins the values of the light and dark themes, so a changed colour or size has to be changed here
 * too. Tables pair a pointer to member with the expected light and dark value, and one loop reads
 * that member from both themes. The remaining tests check component settings, text-field outlines
 * and the blending of two palettes. The themes are shared process-wide constants that the tests
 * only read, so the order of the tests does not matter.
 */
#include "shell/theme/app_theme.h"

#include <gtest/gtest.h>

namespace tandrell::shell {
namespace {

using Field = QColor AppColorsExtension::*;

// One palette colour: the member to read and its expected value in each theme, as 0xAARRGGBB. The
// name serves only to identify the row in a failure message.
struct PaletteRow {
    const char* name;
    Field field;
    QRgb light;
    QRgb dark;
};

// A colour added to the palette is not checked until it gets a row here. Alpha comes first in each
// value: 0x8A000000 is black at 138 / 255, about 54 % opacity.
const PaletteRow kPalette[] = {
    {"headerBackground", &AppColorsExtension::headerBackground, 0xFF0A0F1C, 0xFF09183A},
    {"onHeader", &AppColorsExtension::onHeader, 0xFFFFFFFF, 0xFFFFFFFF},
    {"background", &AppColorsExtension::background, 0xFFF3F5FC, 0xFF040B1B},
    {"textPrimary", &AppColorsExtension::textPrimary, 0xFF040B1B, 0xFFFFFFFF},
    {"inactiveItem", &AppColorsExtension::inactiveItem, 0x8A000000, 0x8AFFFFFF},
    {"inputFill", &AppColorsExtension::inputFill, 0xFFFFFFFF, 0xFF09183A},
    {"activeItem", &AppColorsExtension::activeItem, 0xFF1E60E1, 0xFFFFFFFF},
    {"accent", &AppColorsExtension::accent, 0xFF1E60E1, 0xFF1E60E1},
    {"textSecondary", &AppColorsExtension::textSecondary, 0xFF707070, 0xB3FFFFFF},
    {"panel", &AppColorsExtension::panel, 0xFFFFFFFF, 0xFF09183A},
    {"border", &AppColorsExtension::border, 0xFFC9CCD4, 0xFF4A4D52},
    {"dialogBackground", &AppColorsExtension::dialogBackground, 0xFFFFFFFF, 0xFF09183A},
    {"dialogText", &AppColorsExtension::dialogText, 0xFF040B1B, 0xFFFFFFFF},
    {"onAccent", &AppColorsExtension::onAccent, 0xFFFFFFFF, 0xFFFFFFFF},
};

TEST(AppThemeTest, PalettesHoldTheColoursOfBothThemes) {
    for (const PaletteRow& row : kPalette) {
        SCOPED_TRACE(row.name);
        // The parentheses are needed because a member call binds tighter than .*, so without them
        // rgba() would be applied to the pointer to member.
        EXPECT_EQ((lightAppColorExtension().*row.field).rgba(), row.light);
        EXPECT_EQ((appColorExtension().*row.field).rgba(), row.dark);
        // Each theme holds its own copy of the palette, so the copy is compared with the
        // stand-alone palette as well.
        EXPECT_EQ(lightTheme().colors.*row.field, lightAppColorExtension().*row.field);
        EXPECT_EQ(darkTheme().colors.*row.field, appColorExtension().*row.field);
    }
}

TEST(AppThemeTest, ColourSchemesHoldTheirRoles) {
    using Role = QColor ColorScheme::*;
    // The light value comes before the dark one, in the same order as the structured binding in
    // the loop below; swapping the two would still compile.
    const std::tuple<const char*, Role, QRgb, QRgb> roles[] = {
        {"primary", &ColorScheme::primary, 0xFF1E60E1, 0xFF1E60E1},
        {"onPrimary", &ColorScheme::onPrimary, 0xFF040B1B, 0xFFFFFFFF},
        {"primaryContainer", &ColorScheme::primaryContainer, 0xFFFFFFFF, 0xFF09183A},
        {"primaryFixed", &ColorScheme::primaryFixed, 0xFFF2F5FD, 0xFF040B1B},
        {"secondary", &ColorScheme::secondary, 0xFF1E60E1, 0xFF69F0AE},
        {"onSecondary", &ColorScheme::onSecondary, 0x61000000, 0x61000000},
        {"tertiary", &ColorScheme::tertiary, 0xFF0A0F1C, 0xFFFFFFFF},
        {"onTertiary", &ColorScheme::onTertiary, 0xFFFFFFFF, 0xFF09183A},
        {"tertiaryFixed", &ColorScheme::tertiaryFixed, 0xFF0A0F1C, 0xFF040B1B},
        {"tertiaryFixedDim", &ColorScheme::tertiaryFixedDim, 0x8A000000, 0xFFFFFFFF},
        {"onTertiaryFixed", &ColorScheme::onTertiaryFixed, 0xFF69F0AE, 0xFF69F0AE},
        {"onTertiaryFixedVariant", &ColorScheme::onTertiaryFixedVariant, 0xFFFFFFFF, 0xFFFFFFFF},
        {"error", &ColorScheme::error, 0xFFF44336, 0xFFF44336},
        {"onError", &ColorScheme::onError, 0xFFFFFFFF, 0xFFFFFFFF},
        {"surface", &ColorScheme::surface, 0xFFFFFFFF, 0xFF09183A},
        {"onSurface", &ColorScheme::onSurface, 0xFF040B1B, 0xFFFFFFFF},
        {"inverseSurface", &ColorScheme::inverseSurface, 0xFF1E1E2E, 0xFF2A2A3E},
        {"onInverseSurface", &ColorScheme::onInverseSurface, 0xFFFFFFFF, 0xFFFFFFFF},
        {"inversePrimary", &ColorScheme::inversePrimary, 0xFF1E60E1, 0xFFFFFFFF},
    };
    EXPECT_EQ(lightColorScheme().brightness, Brightness::light);
    EXPECT_EQ(darkColorScheme().brightness, Brightness::dark);
    for (const auto& [name, role, light, dark] : roles) {
        SCOPED_TRACE(name);
        EXPECT_EQ((lightColorScheme().*role).rgba(), light);
        EXPECT_EQ((darkColorScheme().*role).rgba(), dark);
    }
}

// The dark theme has two blues: 0xFF3470E4 for its primary setting and field icons, and the brand
// colour 0xFF1E60E1 for the accents, buttons and bars checked in the loop. Replacing one by the
// other throughout the dark theme breaks this test.
TEST(AppThemeTest, DarkThemeUsesItsOwnPrimaryOnlyForThePrimarySettingAndFieldIcons) {
    const AppTheme& dark = darkTheme();
    EXPECT_EQ(dark.primaryColor.rgba(), 0xFF3470E4);
    EXPECT_EQ(dark.input.iconColor.rgba(), 0xFF3470E4);
    for (const QColor& colour : {dark.colors.accent, dark.colorScheme.primary, dark.raisedButton.background,
                                 dark.appBar.background, dark.snackBar.actionText}) {
        EXPECT_EQ(colour.rgba(), 0xFF1E60E1);
    }
    EXPECT_EQ(lightTheme().primaryColor.rgba(), 0xFF1E60E1);
}

TEST(AppThemeTest, ComponentSettingsFollowEachTheme) {
    const AppTheme& light = lightTheme();
    const AppTheme& dark = darkTheme();
    // These are the values that the colour scheme test expects for inverseSurface, so a change to
    // that role is likely to concern both tests.
    EXPECT_EQ(light.snackBar.background.rgba(), 0xFF1E1E2E);
    EXPECT_EQ(dark.snackBar.background.rgba(), 0xFF2A2A3E);
    EXPECT_EQ(light.snackBar.cornerRadius, 8);
    EXPECT_EQ(light.raisedButton.cornerRadius, 8);
    EXPECT_EQ(light.textButton.textPixelSize, 16);
    EXPECT_EQ(light.dialog.titlePixelSize, 20);
    EXPECT_EQ(light.dialog.titleWeight, 600);
    EXPECT_EQ(dark.dialog.background.rgba(), 0xFF09183A);
    // Black at 221 / 255, about 87 % opacity, and so not equal to an opaque black.
    EXPECT_EQ(light.bottomNavigation.unselected.rgba(), 0xDD000000);
    EXPECT_EQ(dark.bottomNavigation.selected.rgba(), 0xFF69F0AE);
    EXPECT_EQ(dark.bottomNavigation.background.rgba(), 0xFF09183A);
    EXPECT_EQ(dark.dropdown.menuBackground.rgba(), 0xFF09183A);
    // The swatch is a separate colour in both themes and differs from primaryColor.
    EXPECT_EQ(light.primarySwatch.rgba(), 0xFF2196F3);
    EXPECT_EQ(dark.primarySwatch.rgba(), 0xFF03A9F4);
}

TEST(AppThemeTest, TextFieldsOfEachTheme) {
    const InputDecorationSettings& light = lightTheme().input;
    const InputDecorationSettings& dark = darkTheme().input;
    EXPECT_EQ(light.contentPadding, QMargins(12, 16, 12, 16));
    EXPECT_EQ(light.labelWeight, 500);
    EXPECT_FALSE(light.filled);
    EXPECT_TRUE(dark.filled);
    // A translucent black of 31 / 255, about 12 %, that darkens whatever lies behind the field.
    // The light theme does not fill its fields, so its fill colour is left unchecked.
    EXPECT_EQ(dark.fillColor.rgba(), 0x1F000000);
    struct BorderCase {
        const char* name;
        FieldBorder border;
        double radius, width;
        QRgb colour;
    };
    // The radius stays at 12 throughout, while width and colour carry the state: in the dark theme
    // an enabled field has a 1.5 line and a focused one a 2 line.
    const BorderCase borders[] = {
        {"light enabled", light.enabledBorder, 12, 1, 0xFFE6E6E6},
        {"light focused", light.focusedBorder, 12, 2, 0xFF1E60E1},
        {"light error", light.errorBorder, 12, 2, 0xFFFF5252},
        {"light focused error", light.focusedErrorBorder, 12, 2, 0xFFFF5252},
        {"dark enabled", dark.enabledBorder, 12, 1.5, 0xFFE0E0E0},
        {"dark focused", dark.focusedBorder, 12, 2, 0xFF69F0AE},
        {"dark error", dark.errorBorder, 12, 2, 0xFFFF5252},
        {"dark focused error", dark.focusedErrorBorder, 12, 2, 0xFFF44336},
    };
    for (const BorderCase& c : borders) {
        SCOPED_TRACE(c.name);
        // Exact comparison of doubles works here because 1, 1.5, 2 and 12 are all represented
        // exactly in binary.
        EXPECT_EQ(c.border.radius, c.radius);
        EXPECT_EQ(c.border.width, c.width);
        EXPECT_EQ(c.border.color.rgba(), c.colour);
    }
    // Both values differ from the FieldBorder defaults of 12 and 1, so the dark theme has to set
    // them itself.
    EXPECT_EQ(dark.border.radius, 8);
    EXPECT_EQ(dark.border.width, 0);
}

TEST(AppThemeTest, LerpBlendsEveryChannelAndIgnoresOtherExtensions) {
    const AppColorsExtension& light = lightAppColorExtension();
    const AppColorsExtension& dark = appColorExtension();
    // The end points must be exact, so that a finished blend equals the target theme's palette
    // with no rounding left over.
    EXPECT_EQ(light.lerp(&dark, 0.0), light);
    EXPECT_EQ(light.lerp(&dark, 1.0), dark);
    // Halves round up: red goes from 243 to 4, the midpoint is 123.5 and the result 124, which is
    // 0x7C. Green meets at exactly 128, and blue at 139.5 becomes 140, or 0x8C.
    const AppColorsExtension half = light.lerp(&dark, 0.5);
    // background 0xFFF3F5FC -> 0xFF040B1B
    EXPECT_EQ(half.background.rgba(), qRgba(0x7C, 0x80, 0x8C, 0xFF));
    // inactiveItem black 54 % -> white 54 %: only the colour channels move
    EXPECT_EQ(half.inactiveItem.rgba(), qRgba(0x80, 0x80, 0x80, 0x8A));
    // textSecondary 0xFF707070 -> white 70 %: alpha moves too
    EXPECT_EQ(half.textSecondary.rgba(), qRgba(0xB8, 0xB8, 0xB8, 0xD9));
    // Past the end each channel is clamped: red 0xF3 -> 0x04 would go below zero.
    EXPECT_EQ(light.lerp(&dark, 1.5).background.red(), 0);
    // A plain base object plays the part of an extension of another kind. Both it and a null
    // pointer must leave the palette unchanged instead of failing, whatever the blend factor.
    const ThemeExtension other;
    EXPECT_EQ(light.lerp(&other, 0.5), light);
    EXPECT_EQ(light.lerp(nullptr, 0.5), light);
}

}  // namespace
}  // namespace tandrell::shell
