/*
 * Supplies the colours, icons, button styling and text alignment that the header's widgets share.
 * What depends on the reading direction is kept right by small helper objects: each is a child of
 * the widget it serves, filters that widget's events and applies its setting again when the layout
 * direction changes. Qt deletes the helper with its widget, so callers hold no handle to it.
 * Colours are not followed in this way; callers style again when theirs change.
 */
#include "chat/screens/header/header_style.h"

#include "platform/ui/svg_icon.h"
#include "shell/theme/app_colors_context.h"

#include <QtCore/QEvent>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QToolButton>

namespace tandrell::chat::screens {

HeaderColors HeaderColors::of(const QWidget* context) {
    const shell::AppTheme& theme = shell::AppColorsContext::themeOrLight(context);
    HeaderColors colors;
    const QColor& container = theme.colorScheme.primaryContainer;
    colors.background = container.isValid() ? container : theme.colorScheme.primary;
    colors.foreground = theme.colorScheme.onPrimary;
    colors.titlePixelSize = theme.appBar.titlePixelSize;
    return colors;
}

QIcon headerIcon(const char* styledName, QColor color, int size) {
    // The name includes the style: "filled_close" becomes ":/icons/filled_close.svg".
    return platform::ui::SvgIcon::icon(QStringLiteral(":/icons/%1.svg").arg(QLatin1String(styledName)), color,
                                       size);
}

QIcon headerBackIcon(QColor color, Qt::LayoutDirection direction) {
    constexpr int kSize = 24;
    // Asked for at a fixed ratio of 2, so the 24 logical pixels stand for 48 device pixels.
    const QPixmap arrow =
        platform::ui::SvgIcon::pixmap(QStringLiteral(":/icons/filled_arrow_back.svg"), color, kSize, 2.0);
    if (direction != Qt::RightToLeft)
        return QIcon(arrow);
    // Flips left to right only; the second argument leaves top and bottom as they are.
    QPixmap mirrored = QPixmap::fromImage(arrow.toImage().mirrored(true, false));
    // Without the ratio the 48 pixel image would count as 48 logical pixels instead of 24.
    mirrored.setDevicePixelRatio(arrow.devicePixelRatio());
    return QIcon(mirrored);
}

namespace {

// Keeps its button's back arrow pointing towards the button's reading start.
class BackArrow : public QObject {
public:
    static constexpr const char* kName = "backArrow";

    // Only starts watching the button. The icon first appears with setColor, which setBackArrow
    // calls right after.
    BackArrow(QAbstractButton* button, QColor color) : QObject(button), button_(button), color_(color) {
        setObjectName(QLatin1String(kName));
        button->installEventFilter(this);
    }
    void setColor(QColor color) {
        color_ = color;
        apply();
    }
    void apply() { button_->setIcon(headerBackIcon(color_, button_->layoutDirection())); }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::LayoutDirectionChange)
            apply();
        // Lets the event go on, so the button still reacts to the new direction itself.
        return false;
    }

private:
    QAbstractButton* button_;
    QColor color_;
};

}  // namespace

void setBackArrow(QAbstractButton* button, QColor color) {
    // Named so that only this kind of child has the name.
    auto* arrow = static_cast<BackArrow*>(
        button->findChild<QObject*>(QLatin1String(BackArrow::kName), Qt::FindDirectChildrenOnly));
    // An existing helper is used again, so repeated calls do not pile up event filters on the
    // button.
    if (arrow == nullptr)
        arrow = new BackArrow(button, color);
    arrow->setColor(color);
}

QToolButton* headerButton(const QString& name, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setAutoRaise(true);
    button->setIconSize(QSize(24, 24));
    // The fixed size must be set before styleHeaderButton, which takes its corner radius from the
    // width: 40 / 2 = 20 makes the highlight a circle.
    button->setFixedSize(40, 40);
    button->setCursor(Qt::PointingHandCursor);
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

void styleHeaderButton(QToolButton* button, QColor foreground) {
    // The foreground at a given opacity: white at 0.08 gives "rgba(255, 255, 255, 0.08)".
    const auto tint = [&](double alpha) {
        return QStringLiteral("rgba(%1, %2, %3, %4)")
            .arg(foreground.red())
            .arg(foreground.green())
            .arg(foreground.blue())
            .arg(alpha);
    };
    const int radius = button->width() / 2;
    // The state rules weigh the same, so the last one that matches wins: a button both hovered and
    // pressed takes the pressed tint, 0.2. Reordering them would change that.
    button->setStyleSheet(QStringLiteral("QToolButton { border: none; border-radius: %1px; background: "
                                         "transparent; padding: 0; }"
                                         "QToolButton:hover { background: %2; }"
                                         "QToolButton:focus { background: %3; }"
                                         "QToolButton:pressed { background: %4; }")
                              .arg(radius)
                              .arg(tint(0.08), tint(0.14), tint(0.2)));
}

namespace {

// Aligns its widget to the reading start of the widget's own direction, again when the direction changes.
class ReadingStartAlignment : public QObject {
public:
    // Aligns once straight away, as no direction event comes for the direction the widget already
    // has.
    explicit ReadingStartAlignment(QWidget* widget) : QObject(widget) {
        widget->installEventFilter(this);
        apply(widget);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::LayoutDirectionChange)
            apply(static_cast<QWidget*>(watched));
        return false;
    }

private:
    static void apply(QWidget* widget) {
        // AlignAbsolute makes left and right literal. Without it Qt swaps the two in a
        // right-to-left widget, and the AlignRight chosen here would end up on the left.
        const Qt::Alignment side =
            Qt::AlignAbsolute |
            (widget->layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft);
        // Only the horizontal part is replaced, the vertical one is kept. Widgets that are neither
        // labels nor line edits are left alone.
        if (auto* label = qobject_cast<QLabel*>(widget))
            label->setAlignment(side | (label->alignment() & Qt::AlignVertical_Mask));
        else if (auto* field = qobject_cast<QLineEdit*>(widget))
            field->setAlignment(side | (field->alignment() & Qt::AlignVertical_Mask));
    }
};

}  // namespace

// The helper belongs to the widget, so the pointer need not be kept. One call per widget is
// enough.
void keepAtReadingStart(QWidget* labelOrField) {
    new ReadingStartAlignment(labelOrField);
}

}  // namespace tandrell::chat::screens
