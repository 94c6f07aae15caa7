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
// top corner on the label's side, slightly outside it; the label starts after the badge, so the badge never
// covers it.
class SidebarItem : public QAbstractButton {
    Q_OBJECT
public:
    explicit SidebarItem(SidebarItemLook look, QWidget* parent = nullptr);

    void setLabel(const QString& label);
    void setSelected(bool selected);
    void setCollapsed(bool collapsed);
    // The badge's text as the caller caps it; none when empty.
    void setBadge(const QString& text);

    bool selected() const { return selected_; }
    bool collapsed() const { return collapsed_; }
    QString label() const { return look_.label; }
    // The badge's text, empty while none shows.
    QString badgeText() const { return badge_; }
    QColor contentColor() const;
    // Where the badge and the label are painted; empty while they do not show.
    QRectF badgeRect() const { return geometry().badge; }
    QRectF labelRect() const { return geometry().label; }
    QSize sizeHint() const override { return {collapsed_ ? 48 : 196, 44}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct Geometry {
        QRectF box, icon, badge, label;
    };
    Geometry geometry() const;
    void refreshTooltip();

    SidebarItemLook look_;
    bool selected_ = false;
    bool collapsed_ = false;
    QString badge_;
    double tint_ = 0;  // 0 unselected .. 1 selected
    QVariantAnimation fade_;
};

}  // namespace tandrell::shell
