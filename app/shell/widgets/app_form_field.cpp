/*
 * Draws and runs the form's text input: a themed line edit that paints its own frame, and a
 * composite that stacks label, input and error text. Colours are looked up from the nearest theme
 * and applied again on showing, reparenting and, for the input, each paint, so a theme installed
 * later still takes effect. Validation passes the input's text to the caller's rule, and the
 * answer sets both the error outline and the text below. Code that runs during painting writes a
 * property only when it differs, since a write requests another paint.
 */
#include "shell/widgets/app_form_field.h"

#include "platform/ui/language_change.h"
#include "platform/ui/plain_label.h"
#include "platform/ui/svg_icon.h"
#include "shell/theme/app_colors_context.h"

#include <QtCore/QEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

namespace tandrell::shell {

namespace {

constexpr int kIconSize = 24;
constexpr int kIconGap = 12;
constexpr int kFieldTextPixelSize = 16;
constexpr int kErrorTextPixelSize = 12;

// Falls back to the light theme when no ancestor carries one, as happens when a field is
// constructed before it is placed in a themed window. Other exceptions pass through.
const AppTheme& themeOf(const QWidget* widget) {
    try {
        return AppColorsContext::theme(widget);
    } catch (const MissingThemeError&) {
        return lightTheme();
    }
}

void setColor(QWidget* widget, QPalette::ColorRole role, const QColor& color) {
    // The comparison stops a repaint loop: applyTheme() runs inside paintEvent(), and a palette
    // change schedules a new paint.
    if (widget->palette().color(role) != color) {
        QPalette palette = widget->palette();
        palette.setColor(role, color);
        widget->setPalette(palette);
    }
}

}  // namespace

AppTextField::AppTextField(QWidget* parent) : QLineEdit(parent) {
    setFrame(false);
    // Frame and fill are painted here; the base class draws the text only, whatever style sheet
    // an ancestor carries.
    setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; }"));
    setAttribute(Qt::WA_MacShowFocusRect, false);
    QFont font = this->font();
    font.setPixelSize(kFieldTextPixelSize);
    setFont(font);
    applyTheme();
}

void AppTextField::setPrefixIcon(const QString& resource) {
    prefixIcon_ = resource;
    applyTheme();
    update();
}

void AppTextField::setHasError(bool hasError) {
    hasError_ = hasError;
    update();
}

QSize AppTextField::sizeHint() const {
    const QMargins padding = themeOf(this).input.contentPadding;
    // The vertical padding takes effect here only; the text margins leave top and bottom at 0.
    // With a padding of 16 above and below, the hint is the font height plus 32.
    const int height = fontMetrics().height() + padding.top() + padding.bottom();
    return {QLineEdit::sizeHint().width(), height};
}

void AppTextField::applyTheme() {
    const AppTheme& theme = themeOf(this);
    const QMargins padding = theme.input.contentPadding;
    // An icon takes 24 + 12 = 36 pixels. With a side padding of 12, text then starts 48 from the
    // left, or 48 from the right in a right-to-left layout, where the left margin stays 12.
    const int iconSpace = prefixIcon_.isEmpty() ? 0 : kIconSize + kIconGap;
    // The base draws only the text; frame and fill are ours.
    // Margins are on screen sides: the icon's space moves to the right in right-to-left layouts.
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QMargins margins(padding.left() + (rtl ? 0 : iconSpace), 0, padding.right() + (rtl ? iconSpace : 0),
                           0);
    // Like the alignment below, this is set only on a difference, because the setter requests a
    // repaint and this method is called while painting.
    if (textMargins() != margins) {
        setTextMargins(margins);
    }
    // Text and hint start at the reading start, even an English one in a right-to-left window.
    const Qt::Alignment start = Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
    if (alignment() != start) {
        setAlignment(start);
    }
    setColor(this, QPalette::Base, Qt::transparent);
    setColor(this, QPalette::Text, theme.colors.textPrimary);
    setColor(this, QPalette::PlaceholderText, theme.input.hintColor);
}

void AppTextField::changeEvent(QEvent* event) {
    QLineEdit::changeEvent(event);
    // A new parent can bring a different theme.
    if (event->type() == QEvent::ParentChange) {
        applyTheme();
    }
}

void AppTextField::showEvent(QShowEvent* event) {
    QLineEdit::showEvent(event);
    applyTheme();
}

void AppTextField::paintEvent(QPaintEvent* event) {
    applyTheme();
    const InputDecorationSettings& input = themeOf(this).input;
    const bool focused = hasFocus();
    // The error state is decided before focus, so a focused field with an error keeps an error
    // outline and never shows the plain focused one.
    const FieldBorder& border = hasError_ ? (focused ? input.focusedErrorBorder : input.errorBorder)
                                          : (focused ? input.focusedBorder : input.enabledBorder);
    {
        // The enclosing block ends this painter before the base class opens its own on the same
        // widget. Text, cursor and selection are then drawn over the fill and outline.
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // A pen is centred on its path, so half its width would fall outside the widget and be
        // clipped. A 2 pixel line is drawn on a box moved in by 1 on each side.
        const double inset = border.width / 2.0;
        const QRectF box = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
        QPainterPath outline;
        outline.addRoundedRect(box, border.radius, border.radius);
        if (input.filled) {
            painter.fillPath(outline, input.fillColor);
        }
        if (border.width > 0) {
            painter.setPen(QPen(border.color, border.width));
            painter.drawPath(outline);
        }
        if (!prefixIcon_.isEmpty()) {
            const QPixmap icon =
                platform::ui::SvgIcon::pixmap(prefixIcon_, input.iconColor, kIconSize, devicePixelRatioF());
            // Mirrors the margins set in applyTheme(), and both must change together. In a field
            // 300 wide with a padding of 12, the right-to-left icon starts at 264 and the text
            // ends at 252, which leaves the gap of 12.
            const int x = layoutDirection() == Qt::RightToLeft
                              ? width() - input.contentPadding.right() - kIconSize
                              : input.contentPadding.left();
            painter.drawPixmap(x, (height() - kIconSize) / 2, icon);
        }
    }
    QLineEdit::paintEvent(event);
}

AppFormField::AppFormField(Options options, QWidget* parent) : QWidget(parent), options_(std::move(options)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    label_ = new platform::ui::PlainLabel(this);
    label_->setText(options_.label);
    layout->addWidget(label_);
    layout->addSpacing(kLabelSpacing);

    field_ = new AppTextField(this);
    field_->setEchoMode(options_.obscureText ? QLineEdit::Password : QLineEdit::Normal);
    field_->setInputMethodHints(options_.keyboardType);
    // A decoration's own hint and icon win; the field's fill in what it leaves open.
    std::optional<QString> icon = options_.prefixIcon;
    // An icon that is present but empty in the decoration still wins, and the field then shows
    // none and reserves no space.
    if (options_.decoration && options_.decoration->prefixIcon) {
        icon = options_.decoration->prefixIcon;
    }
    applyHint();
    if (icon) {
        field_->setPrefixIcon(*icon);
    }
    layout->addWidget(field_);

    error_ = new platform::ui::PlainLabel(this);
    error_->setWordWrap(true);
    error_->setContentsMargins(12, 4, 12, 0);
    // Hidden explicitly, so the language handler below can tell that no answer has been given yet.
    error_->hide();
    layout->addWidget(error_);
    applyTheme();
    platform::ui::onLanguageChange(this, [this] {
        // isHidden() looks at the label's own flag. An answer in a form that is currently off
        // screen therefore counts as shown and is renewed in the new language.
        if (!error_->isHidden()) {
            validate();
        }
    });
}

void AppFormField::setLabel(const QString& label) {
    options_.label = label;
    label_->setText(label);
}

void AppFormField::setHint(const std::optional<QString>& hint) {
    options_.hint = hint;
    applyHint();
}

void AppFormField::applyHint() {
    // Presence decides, not content: an empty hint in the decoration suppresses the field's own.
    const bool decorated = options_.decoration && options_.decoration->hint;
    field_->setPlaceholderText((decorated ? options_.decoration->hint : options_.hint).value_or(QString()));
}

bool AppFormField::validate() {
    // A field without a rule is valid. An answer that is present but empty still makes the field
    // invalid, with an outline and no words.
    const std::optional<QString> problem =
        options_.validator ? options_.validator(field_->text()) : std::nullopt;
    field_->setHasError(problem.has_value());
    error_->setText(problem.value_or(QString()));
    error_->setVisible(problem.has_value());
    return !problem;
}

void AppFormField::applyTheme() {
    const AppTheme& theme = themeOf(this);
    QFont labelFont = label_->font();
    // The setting is cast without conversion, so it must use QFont's own weight scale.
    labelFont.setWeight(static_cast<QFont::Weight>(theme.input.labelWeight));
    label_->setFont(labelFont);
    setColor(label_, QPalette::WindowText, theme.input.labelColor);
    QFont errorFont = error_->font();
    errorFont.setPixelSize(kErrorTextPixelSize);
    error_->setFont(errorFont);
    setColor(error_, QPalette::WindowText, theme.colorScheme.error);
}

void AppFormField::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // A palette change on an ancestor can mean a new theme. The colours set in applyTheme() go to
    // the child labels, whose palette events do not come back to this widget, so this does not
    // recurse.
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::PaletteChange) {
        applyTheme();
    }
}

void AppFormField::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Picks up a theme that was installed on an ancestor after this field was built.
    applyTheme();
}

}  // namespace tandrell::shell
