/*
 * Builds the labels, rows and cards of the settings screen as plain widgets. rowLayout() lays out
 * the part that toggle rows and navigation rows share, and each row type then appends what trails.
 * The public builders return widgets without a parent, so the caller owns the result until it puts
 * it into a card or layout; settingsGroupCard() takes over the rows given to it. The row names set
 * here are defaults that a caller may replace.
 */
#include "root/settings/settings_rows.h"

#include "platform/ui/plain_label.h"
#include "platform/ui/reading_direction.h"
#include "platform/ui/svg_icon.h"
#include "shell/theme/app_colors_context.h"

#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

namespace tandrell::shell {
namespace {

// The style ends with a semicolon, so a caller can append more declarations, as settingsNavRow()
// does for the badge.
QLabel* textLabel(const QString& text, QColor color, int pixelSize, int weight, QWidget* parent) {
    auto* label = new platform::ui::PlainLabel(text, parent);
    label->setStyleSheet(
        QStringLiteral("color: %1; font-size: %2px; font-weight: %3; background: transparent;")
            .arg(cssColor(color))
            .arg(pixelSize)
            .arg(weight));
    return label;
}

// Icon chip, then title with the subtitle under it; the caller adds what trails.
QHBoxLayout* rowLayout(QWidget* row, const SettingsRowLook& look, const SettingsRowTexts& texts) {
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(16, 12, 16, 12);
    line->setSpacing(14);
    QWidget* chip = settingsIconChip(look);
    chip->setParent(row);
    line->addWidget(chip);
    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    QLabel* title = textLabel(texts.title, texts.titleColor, 15, 600, row);
    title->setObjectName(QStringLiteral("SettingsRowTitle"));
    column->addWidget(title);
    // Without a subtitle no label is made, so the row keeps no empty second line.
    if (!texts.subtitle.isEmpty()) {
        QLabel* subtitle = textLabel(texts.subtitle, texts.subtitleColor, 13, 400, row);
        subtitle->setObjectName(QStringLiteral("SettingsRowSubtitle"));
        subtitle->setWordWrap(true);
        column->addWidget(subtitle);
    }
    // The stretch of 1 gives the texts the spare width, which pushes whatever the caller adds next
    // to the trailing edge.
    line->addLayout(column, 1);
    return line;
}

// A row that is tapped as a whole; sized by its layout, which a push button would ignore.
class TapRow : public QWidget {
public:
    explicit TapRow(std::function<void()> onTap) : onTap_(std::move(onTap)) {
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
        setFocusPolicy(Qt::StrongFocus);
    }

protected:
    // The tap counts on release and only inside the row, so the user can call it off by dragging
    // away first.
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap_) {
            onTap_();
        }
    }
    // Strong focus lets the keyboard reach the row, where Return and Space act as a tap. Other
    // keys go to the base class.
    void keyPressEvent(QKeyEvent* event) override {
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Space) && onTap_) {
            onTap_();
            return;
        }
        QWidget::keyPressEvent(event);
    }

private:
    std::function<void()> onTap_;
};

}  // namespace

QWidget* settingsSectionLabel(const QString& text, QColor color) {
    auto* label = textLabel(text.toUpper(), color, 12, 700, nullptr);
    label->setObjectName(QStringLiteral("SettingsSectionLabel"));
    // Spaced letters suit capitals; they would tear a joined script such as Arabic apart.
    if (!text.isRightToLeft()) {
        QFont font = label->font();
        font.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
        label->setFont(font);
    }
    label->setContentsMargins(4, 20, 4, 8);
    return label;
}

// The rows must not be null. A divider precedes each row but the first, so three rows get two
// lines.
QWidget* settingsGroupCard(const std::vector<QWidget*>& rows, QColor background, QColor divider) {
    auto* card = new QFrame;
    // The style rule below selects the card by this name; renaming the card would lose its
    // background and rounded corners.
    card->setObjectName(QStringLiteral("SettingsGroupCard"));
    card->setStyleSheet(QStringLiteral("#SettingsGroupCard { background: %1; border-radius: 14px; }")
                            .arg(cssColor(background)));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(0, 4, 0, 4);
    column->setSpacing(0);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (i > 0) {
            // Indented past the icon chips, on the side they stand on.
            auto* indent = new QHBoxLayout;
            indent->setContentsMargins(0, 0, 0, 0);
            // 70 is where the texts start in rowLayout(): 16 of margin, 40 of chip and 14 of
            // spacing.
            indent->addSpacing(70);
            auto* line = new QFrame(card);
            line->setObjectName(QStringLiteral("SettingsRowDivider"));
            line->setFixedHeight(1);
            line->setStyleSheet(QStringLiteral("background: %1;").arg(cssColor(divider)));
            indent->addWidget(line, 1);
            column->addLayout(indent);
        }
        rows[i]->setParent(card);
        column->addWidget(rows[i]);
    }
    return card;
}

QWidget* settingsIconChip(const SettingsRowLook& look) {
    auto* chip = new QLabel;
    chip->setObjectName(QStringLiteral("SettingsIconChip"));
    chip->setFixedSize(40, 40);
    chip->setAlignment(Qt::AlignCenter);
    chip->setStyleSheet(QStringLiteral("background: %1; border-radius: 10px;").arg(cssColor(look.tint)));
    chip->setPixmap(platform::ui::SvgIcon::pixmap(look.iconPath, look.iconColor, 22));
    return chip;
}

// `trailing` must not be null; a row with nothing to show there passes an empty QWidget.
QWidget* settingsToggleRow(const SettingsRowLook& look, const SettingsRowTexts& texts, QWidget* trailing) {
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("SettingsToggleRow"));
    QHBoxLayout* line = rowLayout(row, look, texts);
    trailing->setParent(row);
    line->addWidget(trailing, 0, Qt::AlignVCenter);
    return row;
}

// The trailing parts stand in a fixed order, badge, value, chevron, and an empty string or a false
// flag leaves its part out. With an empty onTap the row ignores taps.
QWidget* settingsNavRow(const SettingsRowLook& look, const SettingsRowTexts& texts,
                        const SettingsNavExtras& extras, std::function<void()> onTap) {
    auto* row = new TapRow(std::move(onTap));
    row->setObjectName(QStringLiteral("SettingsNavRow"));
    QHBoxLayout* line = rowLayout(row, look, texts);
    if (!extras.badge.isEmpty()) {
        QLabel* badge = textLabel(extras.badge, kSettingsAmber, 11, 700, row);
        badge->setObjectName(QStringLiteral("SettingsRowBadge"));
        badge->setStyleSheet(badge->styleSheet() +
                             QStringLiteral("border: 1px solid %1; border-radius: 6px; padding: 2px 6px;")
                                 .arg(cssColor(kSettingsAmber)));
        line->addWidget(badge, 0, Qt::AlignVCenter);
    }
    if (!extras.value.isEmpty()) {
        QLabel* value = textLabel(extras.value, extras.valueColor, 14, 400, row);
        value->setObjectName(QStringLiteral("SettingsRowValue"));
        line->addWidget(value, 0, Qt::AlignVCenter);
    }
    if (extras.chevron) {
        auto* chevron = new QLabel(row);
        chevron->setObjectName(QStringLiteral("SettingsRowChevron"));
        platform::ui::setDirectionalPixmap(chevron, QStringLiteral(":/icons/filled_chevron_right.svg"),
                                           extras.chevronColor, 20);
        line->addWidget(chevron, 0, Qt::AlignVCenter);
    }
    // Mouse events pass through the labels and the chip to the row, so a click on the title is a
    // tap too. This must run after the last child is added, since findChildren() sees only those
    // present.
    for (QWidget* child : row->findChildren<QWidget*>()) {
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    return row;
}

}  // namespace tandrell::shell
