#pragma once

#include <QtCore/QVariantAnimation>
#include <QtGui/QColor>
#include <QtWidgets/QAbstractButton>

#include <chrono>
#include <optional>

class QLabel;

namespace tandrell::shell {

// How long a sidebar item takes to show a change of selection.
inline constexpr std::chrono::milliseconds kSidebarItemAnimation{150};

struct SidebarItemLook {
    QString icon;
    QString selectedIcon;
    QString label;
    // Replaces the selected and unselected colours when set.
    std::optional<QColor> accent;
};

// One entry of the sidebar: its icon and label (the label alone as tooltip when collapsed), the selected
// icon, weight 600 and an accent tint behind it when selected, and an optional count badge at the icon's
// corner.
class SidebarItem : public QAbstractButton {
    Q_OBJECT
public:
    explicit SidebarItem(SidebarItemLook look, QWidget* parent = nullptr);

    void setLabel(const QString& label);
    void setSelected(bool selected);
    void setCollapsed(bool collapsed);
    // No badge at 0 or below.
    void setBadge(qint64 count);

    bool selected() const { return selected_; }
    bool collapsed() const { return collapsed_; }
    QString label() const { return look_.label; }
    // The badge's text, empty while none shows.
    QString badgeText() const;
    QColor contentColor() const;
    QSize sizeHint() const override { return {collapsed_ ? 48 : 196, 44}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void refreshTooltip();

    SidebarItemLook look_;
    bool selected_ = false;
    bool collapsed_ = false;
    qint64 badge_ = 0;
    double tint_ = 0;  // 0 unselected .. 1 selected
    QVariantAnimation fade_;
};

}  // namespace tandrell::shell
