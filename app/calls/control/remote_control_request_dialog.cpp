/*
 * Builds the question put to the user: a title row with an icon, a scrollable body of three
 * paragraphs, and two buttons that answer through the dialog handle. The constructor creates the
 * widgets without text; retranslate fills the labels and buttons and is registered for language
 * changes, so it needs all of them to exist. The opener takes the matching frame settings from
 * options.
 */
#include "calls/control/remote_control_request_dialog.h"

#include "platform/ui/language_change.h"
#include "platform/ui/svg_icon.h"
#include "shell/i18n/translations.h"
#include "shell/theme/app_colors_context.h"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>

namespace tandrell::calls {

namespace {

constexpr int kTitleIconSize = 26;

// Makes one wrapping body label. Qt's default format, AutoText, guesses rich text from tags, so a
// name written with bold tags would show in bold instead of showing its characters.
QLabel* paragraph(const shell::AppTheme& theme, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setWordWrap(true);
    // Texts of the agent and the server are never read as markup.
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(
        QStringLiteral("font-size: 14px; color: %1;").arg(shell::cssColor(theme.colors.dialogText)));
    return label;
}

}  // namespace

RemoteControlRequestDialog::RemoteControlRequestDialog(QString agentName, platform::ui::DialogHandle handle,
                                                       const shell::AppTheme& theme, QWidget* parent)
    : QWidget(parent), agentName_(std::move(agentName)), handle_(handle) {
    setObjectName(QStringLiteral("RemoteControlRequestDialog"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 22, 24, 18);
    column->setSpacing(12);

    auto* titleRow = new QHBoxLayout;
    auto* icon = new QLabel(this);
    // The icon is rendered for the widget's device pixel ratio, so its 26 units stay sharp on a
    // scaled screen.
    icon->setPixmap(platform::ui::SvgIcon::pixmap(QStringLiteral(":/icons/filled_screen_share.svg"),
                                                  theme.colorScheme.primary, kTitleIconSize,
                                                  devicePixelRatioF()));
    titleRow->addWidget(icon, 0, Qt::AlignTop);
    title_ = new QLabel(this);
    title_->setWordWrap(true);
    title_->setStyleSheet(QStringLiteral("font-size: %1px; font-weight: %2; color: %3;")
                              .arg(theme.dialog.titlePixelSize)
                              .arg(theme.dialog.titleWeight)
                              .arg(shell::cssColor(theme.colors.dialogText)));
    titleRow->addWidget(title_, 1);
    column->addLayout(titleRow);

    auto* scroll = new QScrollArea(this);
    // The body follows the width of the scroll area, so the paragraphs wrap and grow downwards
    // instead of needing a sideways scroll.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // Beyond 320 units the body scrolls, so a long translation cannot push the buttons out of the
    // dialog.
    scroll->setMaximumHeight(kBodyMaxHeight);
    // The selector reaches the viewport and the body widget inside it, so the dialog's own
    // background shows through both.
    scroll->setStyleSheet(
        QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    auto* body = new QWidget(scroll);
    auto* bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(0, 0, 0, 0);
    bodyColumn->setSpacing(10);
    request_ = paragraph(theme, body);
    request_->setObjectName(QStringLiteral("RemoteControlRequestBody"));
    next_ = paragraph(theme, body);
    steps_ = paragraph(theme, body);
    bodyColumn->addWidget(request_);
    bodyColumn->addWidget(next_);
    bodyColumn->addWidget(steps_);
    // Takes up spare height, which keeps short texts together at the top.
    bodyColumn->addStretch();
    scroll->setWidget(body);
    column->addWidget(scroll);

    auto* row = new QHBoxLayout;
    row->addStretch();
    reject_ = new QPushButton(this);
    reject_->setObjectName(QStringLiteral("RemoteControlReject"));
    reject_->setFlat(true);
    reject_->setCursor(Qt::PointingHandCursor);
    reject_->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: none; "
                                          "padding: 8px 16px; font-weight: 600; }")
                               .arg(shell::cssColor(theme.colorScheme.error)));
    proceed_ = new QPushButton(this);
    proceed_->setObjectName(QStringLiteral("RemoteControlProceed"));
    proceed_->setCursor(Qt::PointingHandCursor);
    proceed_->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; "
                                           "border-radius: 8px; padding: 8px 18px; font-weight: 600; }")
                                .arg(shell::cssColor(theme.colorScheme.primary)));
    row->addWidget(reject_);
    row->addWidget(proceed_);
    column->addLayout(row);

    connect(reject_, &QPushButton::clicked, this, [this] { handle_.close(QVariant(false)); });
    connect(proceed_, &QPushButton::clicked, this, [this] { handle_.close(QVariant(true)); });
    // Comes last because retranslate uses every label and button pointer, and these are null until
    // the lines above have run.
    platform::ui::onLanguageChange(this, [this] { retranslate(); });
}

void RemoteControlRequestDialog::retranslate() {
    using shell::I18nContextX;
    title_->setText(I18nContextX::t(this, QStringLiteral("remoteControlRequestTitle")));
    // The sentence is rebuilt whole in the current language, so the agent's name must be filled in
    // again each time; that is why it is kept as a member.
    request_->setText(I18nContextX::t(this, QStringLiteral("remoteControlDesktopRequestBody"),
                                      {{QStringLiteral("agentName"), agentName_}}));
    next_->setText(I18nContextX::t(this, QStringLiteral("remoteControlDesktopWhatHappensNext")));
    steps_->setText(I18nContextX::t(this, QStringLiteral("remoteControlDesktopSteps")));
    reject_->setText(I18nContextX::t(this, QStringLiteral("reject")));
    proceed_->setText(I18nContextX::t(this, QStringLiteral("proceed")));
}

platform::ui::DialogOptions RemoteControlRequestDialog::options(const shell::AppTheme& theme) {
    platform::ui::DialogOptions options;
    // A click outside or Escape leaves the dialog open, so the user has to give an explicit
    // answer.
    options.dismissible = false;
    options.width = kWidth;
    options.cornerRadius = 16;
    options.background = theme.colors.dialogBackground;
    return options;
}

}  // namespace tandrell::calls
