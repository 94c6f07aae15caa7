/*
 * Lists a group's participants in a dialog on the router. The static show reads the theme and
 * hands the router a function that builds the widget, then waits for the dialog to end; the
 * constructor lays out the heading, a divider and one row per participant in a scroll area. List
 * and colours are a snapshot from the moment of opening: later changes in presence or theme do not
 * reach an open dialog. The close button goes through the dialog handle instead of closing the
 * widget directly.
 */
#include "chat/screens/header/participants_dialog.h"

#include "chat/screens/header/header_style.h"
#include "shell/theme/app_colors_context.h"
#include "shell/theme/color_utils.h"
#include "shell/widgets/avatar_circle.h"

#include <QtCore/QPointer>
#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

namespace tandrell::chat::screens {

QString participantsTitle(std::size_t count) {
    return QString::number(count) + QStringLiteral(" Participants");
}

namespace {

// Builds one row as a child of `parent`, which owns it. The name serves three times: for the
// avatar's tint, for its letter and as the label's text.
QWidget* participantRow(const UserPresenceInfo& participant, const shell::AppColorsExtension& colors,
                        QWidget* parent) {
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("participantRow"));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(16, 8, 16, 8);
    line->setSpacing(12);
    const QString name = QString::fromStdString(participant.username);
    auto* avatar = new shell::AvatarCircle(20, row);
    const QColor tint = shell::ColorUtils::colorFromUsername(name);
    avatar->setBackground(tint);
    avatar->setFallback(shell::AvatarCircle::initialOf(name), 16, Qt::white);
    line->addWidget(avatar);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* title = new QLabel(name, row);
    title->setObjectName(QStringLiteral("participantName"));
    // By default a label guesses the format, and a name such as "<b>Ann</b>" would appear as a
    // bold Ann. Plain text shows it letter for letter.
    title->setTextFormat(Qt::PlainText);
    auto* kind = new QLabel(QString::fromStdString(participant.type), row);
    kind->setObjectName(QStringLiteral("participantType"));
    kind->setStyleSheet(
        QStringLiteral("color: %1; font-size: 12px;").arg(shell::cssColor(colors.textSecondary)));
    // Latin names would otherwise keep to the left in a right-to-left window, away from their avatar.
    keepAtReadingStart(title);
    // The kind is aligned like the name, so both lines start at the same edge beside the avatar.
    keepAtReadingStart(kind);
    texts->addWidget(title);
    texts->addWidget(kind);
    // The stretch gives the texts all the width the avatar leaves, so the reading start is the
    // same in every row.
    line->addLayout(texts, 1);
    return row;
}

}  // namespace

ParticipantsDialog::ParticipantsDialog(std::vector<UserPresenceInfo> participants,
                                       platform::ui::DialogHandle handle, const shell::AppTheme& theme,
                                       QWidget* parent)
    : QWidget(parent), participants_(std::move(participants)), handle_(handle) {
    setObjectName(QStringLiteral("ParticipantsDialog"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 8, 0, 8);
    column->setSpacing(0);
    auto* top = new QHBoxLayout;
    top->setContentsMargins(16, 0, 8, 0);
    // Counts the member, because the parameter of nearly the same name has been moved from by now.
    heading_ = new QLabel(participantsTitle(participants_.size()), this);
    heading_->setObjectName(QStringLiteral("participantsHeading"));
    keepAtReadingStart(heading_);
    QFont headingFont = heading_->font();
    headingFont.setPixelSize(16);
    headingFont.setWeight(QFont::DemiBold);
    heading_->setFont(headingFont);
    close_ = new QToolButton(this);
    close_->setObjectName(QStringLiteral("closeParticipants"));
    close_->setAutoRaise(true);
    close_->setIcon(headerIcon("filled_close", theme.colors.textPrimary));
    top->addWidget(heading_, 1);
    top->addWidget(close_);
    column->addLayout(top);
    auto* divider = new QFrame(this);
    divider->setObjectName(QStringLiteral("participantsDivider"));
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: %1;").arg(shell::cssColor(theme.colors.border)));
    column->addSpacing(8);
    column->addWidget(divider);

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    // Lets the list follow the viewport's width, so the rows fill the dialog. Otherwise it would
    // keep the size it had when it was set.
    scroll->setWidgetResizable(true);
    auto* list = new QWidget(scroll);
    list->setAutoFillBackground(false);
    auto* rowsColumn = new QVBoxLayout(list);
    rowsColumn->setContentsMargins(0, 4, 0, 4);
    rowsColumn->setSpacing(0);
    for (const UserPresenceInfo& participant : participants_) {
        rowsColumn->addWidget(participantRow(participant, theme.colors, list));
    }
    // Takes up spare height below the rows, so a short list stays at the top instead of spreading
    // out.
    rowsColumn->addStretch(1);
    // Set only after the list has its layout, as QScrollArea requires for the content to be sized
    // and shown properly.
    scroll->setWidget(list);
    scroll->viewport()->setAutoFillBackground(false);
    // Reserves 58 pixels per row plus the column's margins, 4 + 4, up to 400: three participants
    // give 3 * 58 + 8 = 182, while seven would give 414 and are held at 400. Beyond that the list
    // scrolls.
    scroll->setMinimumHeight(std::min<int>(400, static_cast<int>(participants_.size()) * 58 + 8));
    column->addWidget(scroll, 1);
    connect(close_, &QToolButton::clicked, this, [this] { handle_.close(); });
}

// A coroutine that takes the participants by value, so they stay valid while it is suspended.
// `context` is a bare pointer and is used only before the wait, so it may go away while the dialog
// is open; keep it that way.
QCoro::Task<void> ParticipantsDialog::show(QWidget* context, std::vector<UserPresenceInfo> participants) {
    QPointer<platform::ui::Router> router = platform::ui::Router::of(context);
    if (!router) {
        co_return;
    }
    // A copy, captured by value below, so the building function does not depend on the context's
    // theme object.
    const shell::AppTheme theme = shell::AppColorsContext::themeOrLight(context);
    platform::ui::DialogOptions options;
    options.width = kWidth;
    options.background = theme.colors.dialogBackground;
    QCoro::Task<platform::ui::Router::Result> dialog = router->showDialog(
        [participants, theme](const platform::ui::DialogHandle& handle) -> QWidget* {
            return new ParticipantsDialog(participants, handle, theme);
        },
        options);
    // The result is dropped, since the dialog only shows a list and has no answer to give.
    co_await dialog;
}

}  // namespace tandrell::chat::screens
