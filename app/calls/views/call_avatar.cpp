/*
 * Shows a caller's picture as a circle, or an account icon coloured by the caller's name when
 * there is none. The picture's address is looked up in the chat's conversations by the call's
 * conversation id. Each chat state triggers refresh, which compares the address with the last one
 * and creates, updates or deletes the child image. Painting and resizing go by whether that child
 * exists.
 */
#include "calls/views/call_avatar.h"

#include "calls/views/call_view_style.h"
#include "chat/engine/chat_cubit.h"
#include "platform/ui/network_image.h"
#include "platform/ui/svg_icon.h"
#include "shell/i18n/translations.h"
#include "shell/theme/color_utils.h"

#include <QtGui/QPainter>

namespace tandrell::calls {

namespace {

// The id arrives as text and must be a number as a whole: "42" gives 42, while "42a" or an empty
// text gives no value.
std::optional<std::int64_t> conversationNumber(const AppCallData& call) {
    if (!call.conversationId) {
        return std::nullopt;
    }
    bool ok = false;
    const qlonglong id = QString::fromStdString(*call.conversationId).toLongLong(&ok);
    return ok ? std::optional<std::int64_t>(id) : std::nullopt;
}

}  // namespace

std::optional<QString> callPictureUrl(const AppCallData& call, const chat::ChatCubit* chat) {
    const std::optional<std::int64_t> id = conversationNumber(call);
    if (!id || chat == nullptr) {
        return std::nullopt;
    }
    for (const core::models::GetChatItem& conversation : chat->state().sortedConversations()) {
        if (conversation.id == *id) {
            // The first conversation with the id settles the result; a missing or empty address
            // there means no picture.
            const std::optional<std::string> url = conversation.profilePictureUrl();
            if (url && !url->empty()) {
                return QString::fromStdString(*url);
            }
            return std::nullopt;
        }
    }
    return std::nullopt;
}

// The first name that is set wins, even when it is an empty string. The translated fallback gives
// all nameless calls the same colour within a language.
QString callAvatarColorName(const AppCallData& call, const QWidget* context) {
    if (call.caller_name) {
        return QString::fromStdString(*call.caller_name);
    }
    if (call.clientName) {
        return QString::fromStdString(*call.clientName);
    }
    return shell::I18nContextX::t(context, QStringLiteral("caller"));
}

CallAvatar::CallAvatar(AppCallData call, int radius, chat::ChatCubit* chat, QWidget* parent)
    : QWidget(parent), call_(std::move(call)), radius_(radius), chat_(chat) {
    // The size must be fixed before refresh runs, because the image takes its geometry and mask
    // from rect().
    setFixedSize(2 * radius_, 2 * radius_);
    // Clicks pass through to the widget underneath; the child image gets the same attribute.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    if (chat_ != nullptr) {
        chatStates_ = chat_->listen([this](const chat::ChatState&) { refresh(); });
    }
    // Run once by hand, as there may be no chat to listen to, and the picture may already be
    // known.
    refresh();
}

QColor CallAvatar::placeholderColor() const {
    return shell::ColorUtils::colorFromUsername(callAvatarColorName(call_, this));
}

void CallAvatar::refresh() {
    const QString url = callPictureUrl(call_, chat_).value_or(QString());
    // Chat states change for many reasons, so an unchanged address must not load the image again.
    // With no picture at the start both are empty, and the placeholder stays.
    if (url == url_) {
        return;
    }
    url_ = url;
    if (url_.isEmpty()) {
        delete image_;
        // Painting and resizing test this pointer, so it must not be left pointing at the deleted
        // image.
        image_ = nullptr;
    } else {
        if (image_ == nullptr) {
            image_ = new platform::ui::NetworkImage(this);
            image_->setAttribute(Qt::WA_TransparentForMouseEvents);
        }
        image_->setUrl(QUrl(url_));
        image_->setGeometry(rect());
        // The image is rectangular, so the mask cuts it to the avatar's circle.
        image_->setMask(QRegion(rect(), QRegion::Ellipse));
        image_->show();
    }
    update();
}

void CallAvatar::resizeEvent(QResizeEvent*) {
    if (image_ != nullptr) {
        image_->setGeometry(rect());
        image_->setMask(QRegion(rect(), QRegion::Ellipse));
    }
}

void CallAvatar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(callPageColor(this));
    painter.drawEllipse(rect());
    if (image_ != nullptr) {
        // The disc is painted first in either case, and the child image draws itself on top of it.
        // The icon is needed only without an image.
        return;
    }
    const QPixmap icon = platform::ui::SvgIcon::pixmap(QStringLiteral(":/icons/filled_account_circle.svg"),
                                                       placeholderColor(), 2 * radius_, devicePixelRatioF());
    painter.drawPixmap(rect(), icon);
}

}  // namespace tandrell::calls
