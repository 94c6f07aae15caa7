#pragma once

#include "shell/theme/app_colors_extension.h"

#include <QtCore/QMargins>
#include <QtGui/QColor>

#include <optional>

namespace tandrell::shell {

enum class Brightness { light, dark };

// The brand colour, and the dark theme's primary colour setting (also its text-field icons).
inline const QColor primaryColor = QColor::fromRgba(0xFF1E60E1);
inline const QColor darkPrimaryColor = QColor::fromRgba(0xFF3470E4);

// Colour roles of a theme.
struct ColorScheme {
    Brightness brightness = Brightness::light;
    QColor primary, onPrimary, primaryContainer, primaryFixed;
    QColor secondary, onSecondary;
    QColor tertiary, onTertiary, tertiaryFixed, tertiaryFixedDim, onTertiaryFixed, onTertiaryFixedVariant;
    QColor error, onError;
    QColor surface, onSurface;
    QColor inverseSurface, onInverseSurface, inversePrimary;
};

// One outline of a text field; a width of 0 draws no line.
struct FieldBorder {
    double radius = 12;
    double width = 1;
    QColor color;
};

struct InputDecorationSettings {
    QColor labelColor;
    int labelWeight = 400;
    QColor floatingLabelColor;
    QColor hintColor;
    QMargins contentPadding;
    QColor iconColor;
    bool filled = false;
    QColor fillColor;
    FieldBorder border, enabledBorder, focusedBorder, errorBorder, focusedErrorBorder;
};

struct DialogSettings {
    QColor background;
    QColor titleColor;
    int titlePixelSize = 20;
    int titleWeight = 600;
    QColor contentColor;
    int contentPixelSize = 16;
};

struct SnackBarSettings {
    QColor background;
    QColor actionText;
    QColor contentText;
    int cornerRadius = 8;
    bool floating = true;
};

struct ButtonSettings {
    QColor foreground;
    QColor background;  // invalid: none
    int cornerRadius = 0;
    int textPixelSize = 0;  // 0: the default size
};

struct AppBarSettings {
    QColor background;
    QColor titleColor;
    int titlePixelSize = 18;
};

struct BottomNavigationSettings {
    QColor background, selected, unselected;
    int selectedPixelSize = 14;
    int selectedWeight = 700;
    int unselectedPixelSize = 12;
};

struct DropdownSettings {
    QColor text;
    QColor menuBackground;
    QColor shadow;  // invalid: the toolkit's
};

// One of the two visual themes: colour scheme, palette and component settings.
struct AppTheme {
    Brightness brightness = Brightness::light;
    ColorScheme colorScheme;
    AppColorsExtension colors;  // the theme's only extension
    QColor primarySwatch;
    QColor primaryColor;
    QColor scaffoldBackground;
    QColor canvasColor;
    QColor iconColor;
    QColor primaryIconColor;
    QColor iconButtonForeground;
    int iconButtonSize = 24;
    DropdownSettings dropdown;
    DialogSettings dialog;
    SnackBarSettings snackBar;
    ButtonSettings textButton;
    ButtonSettings raisedButton;
    AppBarSettings appBar;
    BottomNavigationSettings bottomNavigation;
    QColor bottomSheetBackground;
    QColor bodyTextColor;
    InputDecorationSettings input;

    bool isDark() const { return brightness == Brightness::dark; }
};

// Process-wide values, built on first use.
const ColorScheme& lightColorScheme();
const ColorScheme& darkColorScheme();
const AppColorsExtension& lightAppColorExtension();
const AppColorsExtension& appColorExtension();  // the dark palette
const AppTheme& lightTheme();
const AppTheme& darkTheme();

}  // namespace tandrell::shell
