#pragma once

#include <QtCore/QString>
#include <QtGui/QColor>
#include <QtWidgets/QWidget>

#include <functional>
#include <optional>
#include <vector>

namespace tandrell::shell {

// The small view elements the settings page is built from.
struct SettingsRowLook {
    QString iconPath;
    QColor tint;
    QColor iconColor;
};

// The section title in upper case, small, bold, letter-spaced.
QWidget* settingsSectionLabel(const QString& text, QColor color);
// A rounded box of rows, thin dividers between neighbours.
QWidget* settingsGroupCard(const std::vector<QWidget*>& rows, QColor background, QColor divider);
// 40 × 40 rounded square in a tint, icon 22.
QWidget* settingsIconChip(const SettingsRowLook& look);

struct SettingsRowTexts {
    QString title;
    QString subtitle;
    QColor titleColor;
    QColor subtitleColor;
};

// Chip, title over subtitle, and a trailing control.
QWidget* settingsToggleRow(const SettingsRowLook& look, const SettingsRowTexts& texts, QWidget* trailing);

struct SettingsNavExtras {
    QString value;
    QString badge;
    bool chevron = false;
    QColor valueColor;
    QColor chevronColor;
};

// The whole row is a button: chip, title and optional subtitle, optional amber badge, optional value text,
// optional chevron.
QWidget* settingsNavRow(const SettingsRowLook& look, const SettingsRowTexts& texts,
                        const SettingsNavExtras& extras, std::function<void()> onTap);

// Amber of the developer row, as the badge draws it.
inline const QColor kSettingsAmber = QColor::fromRgba(0xFFFFA000);

}  // namespace tandrell::shell
