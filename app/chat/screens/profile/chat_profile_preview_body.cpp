/*
 * Builds the content of the profile card: a close button, the large avatar, title and kind line, a
 * few facts and, for a group with members, its participants. The constructor lays it all out once
 * in a single column, and addMeta() and addParticipants() append to what is already there, so the
 * order of the calls is the order on screen. The widget opens and closes nothing itself but emits
 * closeRequested and pictureTapped. metaRows() reads the facts back from the labels instead of
 * keeping a second copy.
 */
#include "chat/screens/profile/chat_profile_preview_body.h"

#include "chat/screens/header/header_style.h"
#include "chat/screens/profile/chat_profile_preview.h"
#include "platform/ui/svg_icon.h"
#include "shell/i18n/translations.h"
#include "shell/theme/app_colors_context.h"
#include "shell/theme/color_utils.h"
#include "shell/widgets/avatar_circle.h"

#include <QtGui/QMouseEvent>
#include <QtWidgets/QFrame>
#include <QtWidgets/QGraphicsDropShadowEffect>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include <functional>

namespace tandrell::chat::screens {

namespace {

// Works on its own copy, so the caller's tint keeps its full strength for the letter.
QColor faint(QColor color) {
    color.setAlphaF(0.16);
    return color;
}

// A round avatar: the picture when there is an address, else the name's initial in its colour on a faint
// ground of it. A failed picture leaves the circle empty.
shell::AvatarCircle* avatarFor(const QString& name, const QString& pictureUrl, int diameter, int letterSize,
                               QWidget* parent) {
    // The circle takes a radius: 36 becomes 18. An odd diameter would lose a pixel.
    auto* avatar = new shell::AvatarCircle(diameter / 2, parent);
    if (!pictureUrl.isEmpty()) {
        // No tint behind a picture, so nothing coloured shows while it loads or through its
        // transparent parts.
        avatar->setBackground(Qt::transparent);
        avatar->setImageUrl(pictureUrl);
    } else {
        const QColor tint = shell::ColorUtils::colorFromUsername(name);
        avatar->setBackground(faint(tint));
        avatar->setFallback(shell::AvatarCircle::initialOf(name), letterSize, tint);
    }
    return avatar;
}

// The weight comes in as a plain number and is cast back, so pass QFont's weight values. Long
// names wrap instead of widening the card.
QLabel* centred(const QString& text, int pixelSize, int weight, QColor color, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignHCenter);
    label->setWordWrap(true);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setWeight(static_cast<QFont::Weight>(weight));
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

// Opens the full-screen picture on a click (a press and a release inside it).
class TapFilter : public QObject {
public:
    TapFilter(QWidget* target, std::function<void()> onTap) : QObject(target), onTap_(std::move(onTap)) {
        target->installEventFilter(this);
        target->setCursor(Qt::PointingHandCursor);
    }

protected:
    // Qt sends the release to the widget that got the press, so checking the release is enough;
    // the rectangle test drops a press that was dragged off before letting go. A click that counts
    // is consumed here, everything else goes on to the target.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonRelease) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            // The filter is installed on a QWidget alone, which makes this cast valid.
            auto* widget = static_cast<QWidget*>(watched);
            if (mouse->button() == Qt::LeftButton && widget->rect().contains(mouse->position().toPoint())) {
                onTap_();
                return true;
            }
        }
        return false;
    }

private:
    std::function<void()> onTap_;
};

}  // namespace

// `conversation` and `title` have been moved into the members by the time the body runs, so the
// code below must read conversation_ and title_.
ChatProfilePreviewBody::ChatProfilePreviewBody(core::models::GetChatItem conversation, QString title,
                                               const shell::AppTheme& theme, QWidget* parent)
    : QWidget(parent), conversation_(std::move(conversation)), title_(std::move(title)) {
    setObjectName(QStringLiteral("ChatProfilePreviewBody"));
    // An empty string stands for "no picture", both for choosing the initial and for leaving the
    // avatar without a tap.
    pictureUrl_ = QString::fromStdString(conversation_.profilePictureUrl().value_or(""));
    const shell::AppColorsExtension& colors = theme.colors;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 12, 20, 20);
    column->setSpacing(6);

    auto* top = new QHBoxLayout;
    top->addStretch(1);
    close_ = new QToolButton(this);
    close_->setObjectName(QStringLiteral("closeProfile"));
    close_->setAutoRaise(true);
    close_->setIcon(headerIcon("filled_close", colors.textPrimary));
    close_->setToolTip(shell::I18nContextX::t(parent, QStringLiteral("close")));
    top->addWidget(close_);
    column->addLayout(top);
    connect(close_, &QToolButton::clicked, this, &ChatProfilePreviewBody::closeRequested);

    auto* avatar = avatarFor(title_, pictureUrl_, kAvatarDiameter, 44, this);
    avatar->setObjectName(QStringLiteral("largeAvatar"));
    // Must be the same tag that showChatProfilePreview() and the viewer use, as the flights look
    // for it.
    avatar->setProperty("heroTag", chatProfileHeroTag(conversation_.id));
    // The avatar takes ownership of the effect with setGraphicsEffect().
    auto* shadow = new QGraphicsDropShadowEffect(avatar);
    shadow->setBlurRadius(18);
    shadow->setOffset(0, 4);
    shadow->setColor(QColor(0, 0, 0, 70));
    avatar->setGraphicsEffect(shadow);
    // An initial has nothing to show full screen, so it gets neither the hand cursor nor the tap.
    if (!pictureUrl_.isEmpty()) {
        new TapFilter(avatar, [this] { Q_EMIT pictureTapped(pictureUrl_); });
    }
    avatar_ = avatar;
    column->addWidget(avatar, 0, Qt::AlignHCenter);
    column->addSpacing(10);
    auto* titleLabel = centred(title_, 20, QFont::DemiBold, colors.textPrimary, this);
    titleLabel->setObjectName(QStringLiteral("profileTitle"));
    column->addWidget(titleLabel);
    kind_ = centred(profileKindLine(conversation_), 14, QFont::Normal, colors.textSecondary, this);
    kind_->setObjectName(QStringLiteral("profileKind"));
    column->addWidget(kind_);
    column->addSpacing(12);

    // Has to exist with its layout before the first addMeta(), which appends to it.
    meta_ = new QWidget(this);
    auto* metaColumn = new QVBoxLayout(meta_);
    metaColumn->setContentsMargins(0, 0, 0, 0);
    metaColumn->setSpacing(12);
    column->addWidget(meta_);
    // The start date is shown for every conversation; the muted and pinned rows follow if they
    // apply, so there are one to three rows.
    addMeta("filled_schedule", QStringLiteral("Conversation started"),
            profileStartedText(conversation_.createdAt), theme);
    if (conversation_.isMuted) {
        addMeta("filled_notifications_off", QStringLiteral("Notifications"), QStringLiteral("Muted"), theme);
    }
    if (conversation_.isPinned) {
        addMeta("filled_push_pin", QStringLiteral("Pinned"), QStringLiteral("Stays at the top of your chats"),
                theme);
    }
    // A group with both participant lists empty gets no section, though its kind line still says
    // "0 participants".
    if (conversation_.isGroup && !profileParticipants(conversation_).empty()) {
        addParticipants(theme);
    }
    // Must stay the last item: addParticipants() appends to the same column, and a stretch before
    // it would push the section to the bottom. Spare height collects here, so the content stays at
    // the top.
    column->addStretch(1);
}

// Adds one fact as an icon beside a small label with its value below. The object names are what
// metaRows() searches for, so a change there has to be made in both places.
void ChatProfilePreviewBody::addMeta(const char* icon, const QString& label, const QString& value,
                                     const shell::AppTheme& theme) {
    auto* row = new QWidget(meta_);
    row->setObjectName(QStringLiteral("metaRow"));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(14);
    auto* glyph = new QLabel(row);
    // The name becomes a resource path: "filled_push_pin" turns into
    // ":/icons/filled_push_pin.svg". The device pixel ratio keeps the 22-pixel icon sharp on
    // scaled screens.
    glyph->setPixmap(platform::ui::SvgIcon::pixmap(QStringLiteral(":/icons/%1.svg").arg(QLatin1String(icon)),
                                                   theme.colors.textSecondary, 22, devicePixelRatioF()));
    line->addWidget(glyph, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    auto* labelText = new QLabel(label, row);
    labelText->setObjectName(QStringLiteral("metaLabel"));
    labelText->setStyleSheet(
        QStringLiteral("color: %1; font-size: 12px;").arg(shell::cssColor(theme.colors.textSecondary)));
    auto* valueText = new QLabel(value, row);
    valueText->setObjectName(QStringLiteral("metaValue"));
    valueText->setWordWrap(true);
    // Latin texts would otherwise keep to the left in a right-to-left window, away from their icon.
    keepAtReadingStart(labelText);
    keepAtReadingStart(valueText);
    valueText->setStyleSheet(
        QStringLiteral("color: %1; font-size: 14px;").arg(shell::cssColor(theme.colors.textPrimary)));
    texts->addWidget(labelText);
    texts->addWidget(valueText);
    line->addLayout(texts, 1);
    meta_->layout()->addWidget(row);
}

// Returns label and value in the order the rows were added, since findChildren() walks children in
// that order.
std::vector<std::pair<QString, QString>> ChatProfilePreviewBody::metaRows() const {
    std::vector<std::pair<QString, QString>> rows;
    for (QWidget* row :
         meta_->findChildren<QWidget*>(QStringLiteral("metaRow"), Qt::FindDirectChildrenOnly)) {
        // Neither lookup can give null, because addMeta() puts both labels into each row it makes.
        rows.emplace_back(row->findChild<QLabel*>(QStringLiteral("metaLabel"))->text(),
                          row->findChild<QLabel*>(QStringLiteral("metaValue"))->text());
    }
    return rows;
}

// Appends the divider and the list to the body's column; the constructor calls it at most once,
// for a group that has participants.
void ChatProfilePreviewBody::addParticipants(const shell::AppTheme& theme) {
    const auto participants = profileParticipants(conversation_);
    // The constructor installed a QVBoxLayout, so the cast holds; layout() itself returns the base
    // class, which has no addSpacing().
    auto* column = static_cast<QVBoxLayout*>(layout());
    column->addSpacing(12);
    auto* divider = new QFrame(this);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: %1;").arg(shell::cssColor(theme.colors.border)));
    column->addWidget(divider);
    participants_ = new QWidget(this);
    participants_->setObjectName(QStringLiteral("participantsSection"));
    auto* list = new QVBoxLayout(participants_);
    list->setContentsMargins(0, 8, 0, 0);
    list->setSpacing(8);
    // Uses the same list and wording as the kind line, so the two counts agree.
    auto* heading = new QLabel(participantsHeading(participants.size()), participants_);
    heading->setObjectName(QStringLiteral("participantsHeading"));
    keepAtReadingStart(heading);
    heading->setStyleSheet(QStringLiteral("color: %1; font-size: 14px; font-weight: 600;")
                               .arg(shell::cssColor(theme.colors.textPrimary)));
    list->addWidget(heading);
    for (const core::models::GetChatParticipantInfo& participant : participants) {
        const QString name = QString::fromStdString(participant.name);
        // No picture becomes an empty string, and avatarFor() then draws the initial.
        const QString picture = participant.profilePicture
                                    ? QString::fromStdString(participant.profilePicture->fileUrl)
                                    : QString();
        auto* row = new QWidget(participants_);
        row->setObjectName(QStringLiteral("profileParticipant"));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(12);
        // A 36-pixel avatar with a 15-pixel letter, built by the same helper as the large one but
        // with no tap filter, so these pictures don't open.
        line->addWidget(avatarFor(name, picture, 36, 15, row));
        auto* nameLabel = new QLabel(name, row);
        nameLabel->setObjectName(QStringLiteral("participantName"));
        // Names are shown as typed, even when they contain something like a tag.
        nameLabel->setTextFormat(Qt::PlainText);
        keepAtReadingStart(nameLabel);
        nameLabel->setStyleSheet(
            QStringLiteral("color: %1; font-size: 14px;").arg(shell::cssColor(theme.colors.textPrimary)));
        line->addWidget(nameLabel, 1);
        list->addWidget(row);
    }
    column->addWidget(participants_);
}

}  // namespace tandrell::chat::screens
