/*
 * Builds a heading with a close button and three clickable rows that run the callbacks stored in
 * actions_. A constant table supplies each row's icon and translation keys, and the constructor
 * pairs it with the callbacks by index. Texts and theme colours are applied in the language
 * handlers rather than during layout, and the rows apply theirs again when shown.
 */
#include "chat/screens/composer/attachment_picker_content.h"

#include "platform/ui/language_change.h"
#include "platform/ui/svg_icon.h"
#include "shell/i18n/translations.h"
#include "shell/theme/app_colors_context.h"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace tandrell::chat::screens {

namespace {

// The title and subtitle are translation keys, looked up when a row is refreshed. The pointers
// refer to string literals, so a row can keep its own copy of the entry.
struct Entry {
    const char* icon;
    const char* title;
    const char* subtitle;
};

// The order must match the list of callbacks in the constructor and the indexes of row(). A
// further entry also needs a larger rows_, another callback and a new loop bound.
constexpr Entry kEntries[] = {
    {":/icons/filled_insert_drive_file.svg", "document", "documentSubtitle"},
    {":/icons/filled_image.svg", "photo", "photoSubtitle"},
    {":/icons/filled_video_file.svg", "video", "videoSubtitle"},
};

// One list row: the icon in a tinted circle, the title above the subtitle; a click runs the entry.
class EntryRow : public QPushButton {
public:
    EntryRow(const Entry& entry, QWidget* parent) : QPushButton(parent), entry_(entry) {
        setFlat(true);
        setCursor(Qt::PointingHandCursor);
        // The button's own size hint comes from its text, which is empty, so the height is set
        // here. The 40 px icon with its 8 px margins needs 56, which fits.
        setMinimumHeight(64);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(16, 8, 16, 8);
        row->setSpacing(16);
        icon_ = new QLabel(this);
        icon_->setFixedSize(40, 40);
        icon_->setAlignment(Qt::AlignCenter);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        title_ = new QLabel(this);
        QFont bold = title_->font();
        bold.setPixelSize(16);
        bold.setWeight(QFont::DemiBold);
        title_->setFont(bold);
        subtitle_ = new QLabel(this);
        subtitle_->setWordWrap(true);
        texts->addWidget(title_);
        texts->addWidget(subtitle_);
        row->addWidget(icon_);
        row->addLayout(texts, 1);
        for (QLabel* label : {icon_, title_, subtitle_}) {
            // The labels cover most of the button; letting the mouse through makes a press on the
            // icon or text count as a press on the row.
            label->setAttribute(Qt::WA_TransparentForMouseEvents);
        }
        platform::ui::onLanguageChange(this, [this] { retranslate(); });
    }

protected:
    // The factory builds the content before the dialog places it in its view: the theme is read again once
    // it shows there, or the rows would keep the light theme's dark text on a dark card.
    void showEvent(QShowEvent* event) override {
        retranslate();
        QPushButton::showEvent(event);
    }

private:
    // Refreshes everything that depends on language or theme. Each call replaces the earlier
    // values, so it may run as often as the language changes or the row is shown.
    void retranslate() {
        const shell::AppTheme& theme = shell::AppColorsContext::themeOrLight(this);
        QColor circle = theme.colorScheme.primary;
        circle.setAlphaF(0.14);
        // A radius of 20 on the 40 px square label gives a full circle.
        icon_->setStyleSheet(
            QStringLiteral("background: %1; border-radius: 20px;").arg(shell::cssColor(circle)));
        // At 22 px the icon leaves 9 px of the circle on each side. The pixel ratio is passed so
        // that it stays sharp on scaled screens.
        icon_->setPixmap(platform::ui::SvgIcon::pixmap(QString::fromLatin1(entry_.icon),
                                                       theme.colorScheme.primary, 22, devicePixelRatioF()));
        title_->setText(shell::I18nContextX::t(this, QString::fromLatin1(entry_.title)));
        subtitle_->setText(shell::I18nContextX::t(this, QString::fromLatin1(entry_.subtitle)));
        // Both colours are given: inside a button the labels would take the raised buttons' white text.
        title_->setStyleSheet(QStringLiteral("color: %1;").arg(shell::cssColor(theme.colorScheme.onSurface)));
        QColor secondary = theme.colorScheme.onSurface;
        secondary.setAlphaF(0.7);
        subtitle_->setStyleSheet(QStringLiteral("color: %1;").arg(shell::cssColor(secondary)));
    }

    Entry entry_;
    QLabel* icon_;
    QLabel* title_;
    QLabel* subtitle_;
};

}  // namespace

AttachmentPickerContent::AttachmentPickerContent(Actions actions, QWidget* parent)
    : QWidget(parent), actions_(std::move(actions)) {
    setMinimumWidth(360);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 12, 8, 12);
    column->setSpacing(4);
    auto* heading = new QHBoxLayout;
    heading->setContentsMargins(16, 0, 4, 4);
    auto* title = new QLabel(this);
    QFont bold = title->font();
    bold.setPixelSize(18);
    bold.setWeight(QFont::DemiBold);
    title->setFont(bold);
    close_ = new QToolButton(this);
    close_->setAutoRaise(true);
    close_->setIconSize(QSize(20, 20));
    heading->addWidget(title, 1);
    heading->addWidget(close_);
    column->addLayout(heading);
    // These point into the member actions_, not into the moved-from parameter, so they stay valid
    // as long as this widget does.
    const std::function<void()>* runs[] = {&actions_.document, &actions_.photo, &actions_.video};
    for (int index = 0; index < 3; ++index) {
        auto* row = new EntryRow(kEntries[index], this);
        const std::function<void()>* run = runs[index];
        // Captures the pointer by value, since the loop variable is gone by the time of a click.
        // An empty callback makes the click do nothing.
        connect(row, &QPushButton::clicked, this, [run] {
            if (*run) {
                (*run)();
            }
        });
        rows_[index] = row;
        column->addWidget(row);
    }
    connect(close_, &QToolButton::clicked, this, [this] {
        if (actions_.close) {
            actions_.close();
        }
    });
    // The title label is a child of this widget, so the captured pointer lives as long as the
    // widget.
    platform::ui::onLanguageChange(this, [this, title] {
        title->setText(shell::I18nContextX::t(this, QStringLiteral("attachFile")));
        close_->setIcon(platform::ui::SvgIcon::icon(
            QStringLiteral(":/icons/filled_close.svg"),
            shell::AppColorsContext::themeOrLight(this).colorScheme.onSurface, 20));
    });
}

}  // namespace tandrell::chat::screens
