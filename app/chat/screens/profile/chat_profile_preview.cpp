/*
 * Puts a conversation's profile card into a dialog and supplies the texts shown on it.
 * showChatProfilePreview() takes the avatar's flight off first, then lets the router build a
 * scroll area around a ChatProfilePreviewBody and lands the flight on the body's large avatar. The
 * body reports a close or a tap on the picture by signal; the connections made here close the
 * dialog or open the full-screen viewer. The text helpers hold no state, and the body calls them
 * too.
 */
#include "chat/screens/profile/chat_profile_preview.h"

#include "chat/screens/profile/avatar_fullscreen_viewer.h"
#include "chat/screens/profile/chat_profile_preview_body.h"
#include "chat/screens/profile/hero_flight.h"
#include "platform/async/spawn.h"
#include "platform/ui/router.h"
#include "platform/ui/slim_scroll_bar.h"
#include "shell/theme/app_colors_context.h"

#include <QtCore/QDateTime>
#include <QtCore/QLocale>
#include <QtCore/QPointer>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>

namespace tandrell::chat::screens {
namespace {

// Also sets the scroll bar's inset: 20 / 2 + 4 keeps it 14 pixels clear of the corners.
constexpr int kCardCornerRadius = 20;

}  // namespace

// Take-off and landing find their avatars by this text, so both sides have to build it here: id 42
// gives "chat-profile-avatar-42".
QString chatProfileHeroTag(std::int64_t conversationId) {
    return QStringLiteral("chat-profile-avatar-") + QString::number(conversationId);
}

// Returns a copy, so the conversation itself stays unchanged.
std::vector<core::models::GetChatParticipantInfo> profileParticipants(
    const core::models::GetChatItem& conversation) {
    std::vector<core::models::GetChatParticipantInfo> participants = conversation.userParticipantsInfo;
    participants.insert(participants.end(), conversation.clientParticipantsInfo.begin(),
                        conversation.clientParticipantsInfo.end());
    return participants;
}

// The singular is used for exactly 1; an empty group reads "0 participants".
QString participantsHeading(std::size_t count) {
    return QString::number(count) +
           (count == 1 ? QStringLiteral(" participant") : QStringLiteral(" participants"));
}

// Two agents and one client make "3 participants". A direct chat's participants are not counted.
QString profileKindLine(const core::models::GetChatItem& conversation) {
    if (!conversation.isGroup) {
        return QStringLiteral("Direct chat");
    }
    return participantsHeading(profileParticipants(conversation).size());
}

// Local time can shift the day: 02:00 UTC on January 1 shows as December 31 five hours west of it.
// The locale is fixed, so the month names don't follow the system's language.
QString profileStartedText(const core::DateTime& createdAt) {
    const QDateTime local =
        QDateTime::fromMSecsSinceEpoch(createdAt.microsecondsSinceEpoch() / 1000, Qt::LocalTime);
    return QLocale(QLocale::English, QLocale::UnitedStates)
        .toString(local.date(), QStringLiteral("MMM d, yyyy"));
}

// Takes the conversation by value, since the coroutine lives as long as the card is open.
QCoro::Task<void> showChatProfilePreview(QWidget* context, core::models::GetChatItem conversation,
                                         QString title) {
    QPointer<platform::ui::Router> router = context != nullptr ? platform::ui::Router::of(context) : nullptr;
    if (!router) {
        co_return;
    }
    // Theme and flight are fixed before the dialog opens and captured by copy, so the builder
    // doesn't depend on `context` still being there.
    const shell::AppTheme theme = shell::AppColorsContext::themeOrLight(context);
    const HeroFlight flight = HeroFlight::takeOff(context->window(), chatProfileHeroTag(conversation.id));
    platform::ui::DialogOptions options;
    options.width = ChatProfilePreviewBody::kWidth;
    options.cornerRadius = kCardCornerRadius;
    options.background = theme.colors.dialogBackground;
    QCoro::Task<platform::ui::Router::Result> dialog = router->showDialog(
        [conversation, title, theme, flight](const platform::ui::DialogHandle& handle) -> QWidget* {
            auto* scroll = new QScrollArea;
            scroll->setObjectName(QStringLiteral("ChatProfilePreview"));
            scroll->setFrameShape(QFrame::NoFrame);
            // The body follows the viewport's width, so its texts wrap and no horizontal bar is
            // needed.
            scroll->setWidgetResizable(true);
            scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            // Clear of the card's rounded corners, readable on its dark ground too.
            platform::ui::makeSlimScrollBar(scroll->verticalScrollBar(), kCardCornerRadius / 2 + 4);
            auto* body = new ChatProfilePreviewBody(conversation, title, theme, scroll);
            QObject::connect(body, &ChatProfilePreviewBody::closeRequested, scroll,
                             [handle] { handle.close(); });
            const QString tag = chatProfileHeroTag(conversation.id);
            // The body is the viewer's context, so the picture flies back into the card's avatar
            // and not into another one with the same tag. A slot can't await, so the viewer runs
            // as a spawned task.
            QObject::connect(body, &ChatProfilePreviewBody::pictureTapped, body,
                             [body, title, tag](const QString& url) {
                                 platform::async::spawn(showAvatarFullscreen(body, url, title, tag),
                                                        "ChatProfilePreview.fullscreen");
                             });
            // Hands the body to the scroll area, which destroys it along with itself. The flight
            // lands afterwards, when the avatar already sits in its final parent.
            scroll->setWidget(body);
            flight.land(body->largeAvatar());
            scroll->viewport()->setAutoFillBackground(false);
            // A body 480 high asks for 480 and needs no scrolling; one 700 high asks for 560, and
            // the rest can be scrolled to.
            scroll->setMinimumHeight(std::min(560, body->sizeHint().height()));
            return scroll;
        },
        options);
    co_await dialog;
}

}  // namespace tandrell::chat::screens
