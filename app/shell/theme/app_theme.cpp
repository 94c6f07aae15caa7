/*
 * Defines the light and dark themes with the colour schemes and palettes they are built from.
 * buildLight and buildDark each take a scheme and a palette, then derive the widget settings from
 * them and from the constants below. The public functions hold their result in a function-local
 * static, so it is built on first use and the same object is returned from then on. That first use
 * must come after this file's colour constants are initialised, so not from a static initialiser
 * in another file, or the wrong colours would be kept for the whole process.
 */
#include "shell/theme/app_theme.h"

namespace tandrell::shell {

namespace {

// Takes 0xAARRGGBB and keeps the alpha, which the QColor constructor taking a QRgb would ignore.
// For 0x8AFFFFFF the alpha is 138 of 255, about 54 %, which is where the number in kWhite54 comes
// from.
QColor argb(QRgb value) {
    return QColor::fromRgba(value);
}

const QColor kWhite = argb(0xFFFFFFFF);
const QColor kWhite54 = argb(0x8AFFFFFF);
const QColor kWhite70 = argb(0xB3FFFFFF);
const QColor kBlack54 = argb(0x8A000000);
const QColor kBlack38 = argb(0x61000000);
const QColor kBlack87 = argb(0xDD000000);
const QColor kBlack12 = argb(0x1F000000);
const QColor kGreenAccent = argb(0xFF69F0AE);
const QColor kRedAccent = argb(0xFFFF5252);
const QColor kRed = argb(0xFFF44336);
const QColor kGrey300 = argb(0xFFE0E0E0);
const QColor kMaterialBlue = argb(0xFF2196F3);
const QColor kMaterialLightBlue = argb(0xFF03A9F4);
const QColor kNavy = argb(0xFF09183A);
const QColor kInk = argb(0xFF040B1B);
const QColor kNight = argb(0xFF0A0F1C);

AppTheme buildLight() {
    AppTheme theme;
    theme.brightness = Brightness::light;
    theme.colorScheme = lightColorScheme();
    theme.colors = lightAppColorExtension();
    // Refers to the palette inside `theme`, so theme.colors has to be assigned before anything is
    // read through it. The settings below copy its colours; changing theme.colors later does not
    // update them.
    const AppColorsExtension& c = theme.colors;
    theme.primarySwatch = kMaterialBlue;
    theme.primaryColor = primaryColor;
    theme.scaffoldBackground = c.background;
    theme.canvasColor = kWhite;
    theme.iconColor = c.textPrimary;
    theme.primaryIconColor = primaryColor;
    theme.iconButtonForeground = c.textPrimary;
    theme.iconButtonSize = 24;
    // The braced lists here fill their fields by position. Several neighbours are colours, so
    // reordering the fields of a settings struct would swap colours without a compile error.
    theme.dropdown = {c.textPrimary, kWhite, QColor()};
    theme.dialog = {c.dialogBackground, c.dialogText, 20, 600, c.dialogText, 16};
    theme.snackBar = {argb(0xFF1E1E2E), primaryColor, c.onAccent, 8, true};
    theme.textButton = {c.accent, QColor(), 0, 16};
    theme.raisedButton = {kWhite, primaryColor, 8, 0};
    theme.appBar = {primaryColor, argb(0xFF000000), 18};
    theme.bottomNavigation = {kWhite, primaryColor, kBlack87, 14, 700, 12};
    theme.bottomSheetBackground = c.background;
    theme.bodyTextColor = c.textPrimary;
    InputDecorationSettings& input = theme.input;
    input.labelColor = c.textSecondary;
    input.labelWeight = 500;
    input.floatingLabelColor = c.textPrimary;
    input.hintColor = c.textSecondary;
    input.contentPadding = QMargins(12, 16, 12, 16);
    input.iconColor = primaryColor;
    // No fillColor is set for the light theme, since its inputs are not filled; buildDark sets
    // both.
    input.filled = false;
    const QColor line = argb(0xFFE6E6E6);
    input.border = {12, 1, line};
    input.enabledBorder = {12, 1, line};
    input.focusedBorder = {12, 2, primaryColor};
    input.errorBorder = {12, 2, kRedAccent};
    input.focusedErrorBorder = {12, 2, kRedAccent};
    return theme;
}

AppTheme buildDark() {
    AppTheme theme;
    theme.brightness = Brightness::dark;
    // Has to come before the settings below: the canvas, icon button, app bar and bottom
    // navigation read their colours from theme.colorScheme.
    theme.colorScheme = darkColorScheme();
    theme.colors = appColorExtension();
    const AppColorsExtension& c = theme.colors;
    theme.primarySwatch = kMaterialLightBlue;
    // Only this colour and the input icons use darkPrimaryColor; the snack bar, raised button and
    // app bar keep the primaryColor of the light theme.
    theme.primaryColor = darkPrimaryColor;
    theme.scaffoldBackground = c.background;
    // Where the theme leaves a setting to the toolkit, the toolkit's dark defaults apply.
    theme.canvasColor = theme.colorScheme.surface;
    theme.iconColor = kWhite;
    theme.primaryIconColor = kWhite;
    theme.iconButtonForeground = theme.colorScheme.onSurface;
    theme.iconButtonSize = 24;
    theme.dropdown = {c.textPrimary, kNavy, kNavy};
    theme.dialog = {c.dialogBackground, c.dialogText, 20, 600, c.dialogText, 16};
    theme.snackBar = {argb(0xFF2A2A3E), primaryColor, c.onAccent, 8, true};
    theme.textButton = {c.accent, QColor(), 0, 16};
    theme.raisedButton = {kWhite, primaryColor, 8, 0};
    // Black on the brand blue, beside the dark pages, reads as a hole in the window: the bar's title and back
    // arrow take the dark scheme's onPrimary.
    theme.appBar = {primaryColor, theme.colorScheme.onPrimary, 18};
    theme.bottomNavigation = {theme.colorScheme.primaryContainer, kGreenAccent, kWhite70, 14, 700, 12};
    theme.bottomSheetBackground = c.background;
    theme.bodyTextColor = c.textPrimary;
    InputDecorationSettings& input = theme.input;
    input.labelColor = c.textSecondary;
    input.labelWeight = 400;
    input.floatingLabelColor = kGreenAccent;
    input.hintColor = c.textSecondary;
    input.contentPadding = QMargins(12, 16, 12, 16);
    input.iconColor = darkPrimaryColor;
    input.filled = true;
    // With an alpha of 31 out of 255 this darkens whatever lies behind the input instead of
    // covering it.
    input.fillColor = kBlack12;
    // The base border has a zero and an invalid colour where the four state borders below have a
    // line, so an input that falls back to it gets no line colour from the theme.
    input.border = {8, 0, QColor()};
    input.enabledBorder = {12, 1.5, kGrey300};
    input.focusedBorder = {12, 2, kGreenAccent};
    input.errorBorder = {12, 2, kRedAccent};
    input.focusedErrorBorder = {12, 2, kRed};
    return theme;
}

}  // namespace

const ColorScheme& lightColorScheme() {
    // Filled by position, 20 values in the order ColorScheme declares them, as in darkColorScheme.
    // A field inserted in the middle of the struct shifts the values after it in both lists.
    // 0xFF1E1E2E is also the snack bar colour in buildLight, so change both to keep them equal.
    static const ColorScheme scheme{Brightness::light,
                                    primaryColor,
                                    kInk,
                                    kWhite,
                                    argb(0xFFF2F5FD),
                                    primaryColor,
                                    kBlack38,
                                    kNight,
                                    kWhite,
                                    kNight,
                                    kBlack54,
                                    kGreenAccent,
                                    kWhite,
                                    kRed,
                                    kWhite,
                                    kWhite,
                                    kInk,
                                    argb(0xFF1E1E2E),
                                    kWhite,
                                    primaryColor};
    return scheme;
}

const ColorScheme& darkColorScheme() {
    static const ColorScheme scheme{Brightness::dark, primaryColor, kWhite, kNavy, kInk,   kGreenAccent,
                                    kBlack38,         kWhite,       kNavy,  kInk,  kWhite, kGreenAccent,
                                    kWhite,           kRed,         kWhite, kNavy, kWhite, argb(0xFF2A2A3E),
                                    kWhite,           kWhite};
    return scheme;
}

const AppColorsExtension& lightAppColorExtension() {
    // The palette class is polymorphic and so cannot be brace-filled like the schemes; a lambda
    // sets the fields by name and lets the static be const. A field forgotten here stays an
    // invalid QColor, which lerpColor reads as opaque black.
    static const AppColorsExtension palette = [] {
        AppColorsExtension p;
        p.headerBackground = kNight;
        p.onHeader = kWhite;
        p.background = argb(0xFFF3F5FC);
        p.textPrimary = kInk;
        p.inactiveItem = kBlack54;
        p.inputFill = kWhite;
        p.activeItem = primaryColor;
        p.accent = primaryColor;
        p.textSecondary = argb(0xFF707070);
        p.panel = kWhite;
        p.border = argb(0xFFC9CCD4);
        p.dialogBackground = kWhite;
        p.dialogText = kInk;
        p.onAccent = kWhite;
        return p;
    }();
    return palette;
}

const AppColorsExtension& appColorExtension() {
    // This is the dark palette, the one buildDark uses, although its name does not say so. kInk
    // changes roles between the two: text in the light palette, page background here.
    static const AppColorsExtension palette = [] {
        AppColorsExtension p;
        p.headerBackground = kNavy;
        p.onHeader = kWhite;
        p.background = kInk;
        p.textPrimary = kWhite;
        // Has the same alpha as the light palette's kBlack54, so a blend of the two changes only
        // the shade: halfway, red, green and blue are 128 and alpha stays 138.
        p.inactiveItem = kWhite54;
        p.inputFill = kNavy;
        p.activeItem = kWhite;
        p.accent = primaryColor;
        // Translucent, unlike the opaque grey of the light palette, so a blend changes the alpha
        // as well: halfway between 255 and 179 it is 217.
        p.textSecondary = kWhite70;
        p.panel = kNavy;
        p.border = argb(0xFF4A4D52);
        p.dialogBackground = kNavy;
        p.dialogText = kWhite;
        p.onAccent = kWhite;
        return p;
    }();
    return palette;
}

const AppTheme& lightTheme() {
    // Built once, with thread-safe initialisation, and never changed afterwards. Callers may keep
    // the reference while the program runs; a variant, such as a blend, needs a copy of its own.
    static const AppTheme theme = buildLight();
    return theme;
}

const AppTheme& darkTheme() {
    static const AppTheme theme = buildDark();
    return theme;
}

}  // namespace tandrell::shell
