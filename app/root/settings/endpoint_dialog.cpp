/*
 * Lets the user pick a listed API URL or type one, and returns it to the awaiting caller. prompt()
 * shows the dialog through the router and waits; the dialog ends by closing its handle, with a
 * string on save and without a value on cancel. The drop-down holds the options in the order of
 * options_, followed by one custom entry, so an index below the last is also an index into
 * options_. choice_ records the current selection, and save() decides by it which text to return.
 */
#include "root/settings/endpoint_dialog.h"

#include "platform/ui/language_change.h"
#include "root/settings/dialog_parts.h"
#include "shell/i18n/translations.h"

#include <QtGui/QPainter>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStyledItemDelegate>
#include <QtWidgets/QVBoxLayout>

namespace tandrell::shell {
namespace {

// Numbered from one above Qt::UserRole because addItem stores its own data, the URL or the custom
// marker, under Qt::UserRole itself.
constexpr int kLabelRole = Qt::UserRole + 1;
constexpr int kUrlRole = Qt::UserRole + 2;

// The open list: each option's label with its URL in small type under it.
class OptionDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The custom entry has no kUrlRole data, so it gets the lower one-line row.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const bool twoLines = !index.data(kUrlRole).toString().isEmpty();
        return {option.rect.width(), twoLines ? 52 : 36};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // The base draws the row's background and selection; the texts are drawn below, once.
        QStyledItemDelegate::paint(painter, option, index);
        // A 52 pixel row leaves 40 pixels for text, with the label at the top and the URL at the
        // bottom; a 36 pixel row leaves 24, with the label centred.
        const QRect area = option.rect.adjusted(12, 6, -12, -6);
        // The side is already chosen from the reading direction here. AlignAbsolute stops the
        // painter from mirroring it a second time.
        const Qt::Alignment start =
            Qt::AlignAbsolute | (option.direction == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft);
        // The view uses the same painter for other rows, so font and pen must be restored
        // afterwards.
        painter->save();
        QFont font = option.font;
        painter->setFont(font);
        painter->setPen(option.palette.color(QPalette::Text));
        const QString url = index.data(kUrlRole).toString();
        painter->drawText(area, start | (url.isEmpty() ? Qt::AlignVCenter : Qt::AlignTop),
                          index.data(kLabelRole).toString());
        if (!url.isEmpty()) {
            font.setPixelSize(11);
            painter->setFont(font);
            QColor faint = option.palette.color(QPalette::Text);
            faint.setAlphaF(0.6F);
            painter->setPen(faint);
            // URLs offer few natural break points, so wrapping is allowed at any character.
            painter->drawText(area, start | Qt::AlignBottom | Qt::TextWrapAnywhere, url);
        }
        painter->restore();
    }

protected:
    // The base paint() takes its text from here. Clearing it leaves background and selection to
    // the base and keeps the item text from being drawn under the two lines.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        option->text.clear();
    }
};

}  // namespace

// Builds the widgets from top to bottom, selects the initial entry, and connects signals last.
// Texts of the dialog's own labels and buttons are left to retranslate().
EndpointDialog::EndpointDialog(std::vector<EndpointOption> options, EndpointChoice initial,
                               platform::ui::DialogHandle handle, const AppTheme& theme, QWidget* parent)
    : QWidget(parent), options_(std::move(options)), choice_(std::move(initial)), handle_(handle) {
    setObjectName(QStringLiteral("EndpointDialog"));
    QVBoxLayout* column = dialogColumn(this);
    title_ = dialogTitle(theme, this, column);
    dropDownLabel_ = dialogNote(theme.colors.dialogText, 12, this);
    column->addWidget(dropDownLabel_);
    dropDown_ = new QComboBox(this);
    dropDown_->setObjectName(QStringLiteral("EndpointDropDown"));
    dropDown_->setMaximumWidth(kDropDownMaxWidth);
    dropDown_->setItemDelegate(new OptionDelegate(dropDown_));
    // The item text, label with URL in brackets, is what the closed box shows; the two roles hold
    // the parts separately for the delegate's list.
    for (const EndpointOption& option : options_) {
        dropDown_->addItem(option.label + QStringLiteral(" (") + option.url + QStringLiteral(")"),
                           option.url);
        dropDown_->setItemData(dropDown_->count() - 1, option.label, kLabelRole);
        dropDown_->setItemData(dropDown_->count() - 1, option.url, kUrlRole);
    }
    // Must stay the last entry: the constructor, retranslate() and choose() all recognise it by
    // the index count() - 1.
    dropDown_->addItem(QString(), QString::fromLatin1(kCustomEndpointValue));
    column->addWidget(dropDown_);
    customLabel_ = dialogNote(theme.colors.dialogText, 12, this);
    column->addWidget(customLabel_);
    customField_ = new QLineEdit(this);
    customField_->setObjectName(QStringLiteral("EndpointCustomField"));
    customField_->setInputMethodHints(Qt::ImhUrlCharactersOnly | Qt::ImhNoAutoUppercase);
    customField_->setText(choice_.customText);
    column->addWidget(customField_);
    error_ = dialogNote(theme.colorScheme.error, 12, this);
    error_->setObjectName(QStringLiteral("EndpointError"));
    error_->hide();
    column->addWidget(error_);
    const DialogButtons buttons = dialogButtons(this, column, QStringLiteral("EndpointSave"));
    cancel_ = buttons.cancel;
    save_ = buttons.action;

    // Starts at the custom entry and moves only if the initial URL is listed. With three options
    // the custom index is 3; a match on the second option selects 1, and an unlisted URL stays at
    // 3.
    int selected = dropDown_->count() - 1;
    if (!choice_.custom) {
        for (std::size_t i = 0; i < options_.size(); ++i) {
            if (options_[i].url == choice_.url) {
                selected = static_cast<int>(i);
                break;
            }
        }
    }
    dropDown_->setCurrentIndex(selected);
    // Derived again from the selection, since an unlisted URL may have turned a non-custom choice
    // into a custom one. The field's visibility and save() both follow this value.
    choice_.custom = selected == dropDown_->count() - 1;
    customLabel_->setVisible(choice_.custom);
    customField_->setVisible(choice_.custom);
    // activated is emitted for a user's pick, not for setCurrentIndex, so setting the initial
    // entry does not run choose() and clear the custom text.
    connect(dropDown_, &QComboBox::activated, this, &EndpointDialog::choose);
    connect(cancel_, &QPushButton::clicked, this, [this] { handle_.close(); });
    connect(save_, &QPushButton::clicked, this, &EndpointDialog::save);
    connect(customField_, &QLineEdit::returnPressed, this, &EndpointDialog::save);
    platform::ui::onLanguageChange(this, [this] { retranslate(); });
}

// Sets the dialog's own texts; the option labels came ready from the caller. The error text is set
// even while hidden, so save() only has to show it.
void EndpointDialog::retranslate() {
    const auto t = [this](const char* key) {
        return I18nContextX::t(this, QString::fromLatin1(key));
    };
    title_->setText(t("developerSelectApiEndpoint"));
    dropDownLabel_->setText(t("developerAvailableEndpoints"));
    const int custom = dropDown_->count() - 1;
    // The custom entry's text is needed twice: as item text for the closed box and under
    // kLabelRole for the delegate.
    dropDown_->setItemText(custom, t("developerCustomUrl"));
    dropDown_->setItemData(custom, t("developerCustomUrl"), kLabelRole);
    customLabel_->setText(t("developerCustomBaseUrl"));
    customField_->setPlaceholderText(t("developerCustomUrlHint"));
    error_->setText(t("developerInvalidUrl"));
    cancel_->setText(t("cancelButton"));
    save_->setText(t("save"));
}

void EndpointDialog::choose(int index) {
    const bool custom = index == dropDown_->count() - 1;
    // Picking the custom entry while it is already selected keeps the typed text. Picking a listed
    // one replaces the whole choice, empties the field and removes an old error.
    if (custom) {
        choice_.custom = true;
    } else {
        choice_ = EndpointChoice{options_[static_cast<std::size_t>(index)].url, false, QString()};
        customField_->clear();
        error_->hide();
    }
    customLabel_->setVisible(choice_.custom);
    customField_->setVisible(choice_.custom);
}

// A listed option closes with its URL as it stands. Typed text is trimmed and checked first; if it
// is rejected the error appears and the dialog stays open for another try.
void EndpointDialog::save() {
    if (!choice_.custom) {
        handle_.close(QVariant(choice_.url));
        return;
    }
    const QString text = customField_->text().trimmed();
    if (!isAcceptableCustomUrl(text)) {
        error_->show();
        return;
    }
    handle_.close(QVariant(text));
}

// Uses the context widget only before suspending, so that widget may disappear while the dialog is
// open.
QCoro::Task<std::optional<QString>> EndpointDialog::prompt(QPointer<QWidget> context,
                                                           std::vector<EndpointOption> options,
                                                           EndpointChoice initial) {
    const DialogHost host = dialogHostOf(context);
    // Without a router no dialog can be shown, and the caller gets the same empty result as after
    // a cancel.
    if (!host.router) {
        co_return std::nullopt;
    }
    const AppTheme& theme = host.theme;
    // The builder holds copies of options, choice and theme, so it does not depend on how long
    // this function's locals live. The dialog is not dismissible, which leaves its own buttons and
    // keys to close it.
    QCoro::Task<platform::ui::Router::Result> dialog = host.router->showDialog(
        [options, initial, theme](const platform::ui::DialogHandle& handle) -> QWidget* {
            return new EndpointDialog(options, initial, handle, theme);
        },
        dialogOptions(theme, false, 440));
    const platform::ui::Router::Result result = co_await dialog;
    // Cancel closes without a value, so anything but a string is reported as no choice.
    if (!result || result->typeId() != QMetaType::QString) {
        co_return std::nullopt;
    }
    co_return result->toString();
}

}  // namespace tandrell::shell
