/*
 * Turns gestures and menu choices on a message into engine calls, dialogs, clipboard copies and
 * host callbacks. hooks() gives the rows closures that lead back into this object; a menu's
 * finished signal brings the chosen value to perform, which branches to one action. Engine calls
 * that return tasks, dialogs and copies are spawned and not awaited by the caller, so code that
 * runs later tests view_, a QPointer to this object or a lifetime token before it goes on.
 * Finished copies and forwards both report through showNotice.
 */
#include "chat/screens/actions/message_actions.h"

#include "chat/engine/chat_cubit.h"
#include "chat/screens/actions/forward_picker.h"
#include "chat/screens/actions/message_info_sheet.h"
#include "chat/screens/actions/message_menu.h"
#include "chat/screens/actions/reaction_picker.h"
#include "platform/async/spawn.h"
#include "platform/ui/floating_notice_host.h"
#include "platform/ui/media_fetcher.h"
#include "platform/ui/router.h"
#include "platform/ui/svg_icon.h"
#include "shell/i18n/translations.h"
#include "shell/notices/app_snack_bar.h"
#include "shell/theme/app_colors_context.h"

namespace tandrell::chat::screens {
namespace {

const char* kSpawnLabel = "message actions";

}  // namespace

// The base class reads host.view before host is moved into host_, and view_ is then filled from
// host_, not from the moved parameter. This depends on host_ being declared before view_.
MessageActions::MessageActions(ChatCubit& chat, MessageActionsHost host)
    : QObject(host.view), chat_(chat), host_(std::move(host)), view_(host_.view) {}

// Ended while the members still exist: a copy suspended in copyMessage asks its token on resuming,
// and must learn that this object is gone before it reads view_.
MessageActions::~MessageActions() {
    lifetime_.end();
}

QString MessageActions::t(const char* key) const {
    return shell::I18nContextX::t(view_, QString::fromLatin1(key));
}

platform::ui::MenuLook MessageActions::menuLook() const {
    const shell::AppTheme& theme = shell::AppColorsContext::themeOrLight(view_);
    const shell::AppColorsExtension& colors = shell::AppColorsContext::appColorsOrLight(view_);
    platform::ui::MenuLook look;
    // A theme may leave dialogBackground unset, which shows as an invalid QColor; the panel colour
    // then stands in.
    look.background = colors.dialogBackground.isValid() ? colors.dialogBackground : colors.panel;
    look.text = colors.textPrimary;
    look.icon = colors.mutedIcon();
    look.destructive = theme.colorScheme.error;
    look.divider = colors.border;
    // The highlight is the text colour at 8 % opacity, about 20 of 255, so it contrasts with the
    // background in light and dark themes alike.
    QColor highlight = colors.textPrimary;
    highlight.setAlphaF(0.08f);
    look.highlight = highlight;
    return look;
}

ThreadGestureHooks MessageActions::hooks() {
    ThreadGestureHooks hooks;
    // The closures can be kept longer than this object. The QPointer turns null on destruction, so
    // a late gesture does nothing.
    QPointer<MessageActions> self(this);
    hooks.openContextMenu = [self](const GetChatMessagesItem& message, QPoint at) {
        if (self)
            self->openContextMenu(message, at);
    };
    // A copy of the closure assigned just above, so this line has to stay after it.
    hooks.moreOptions = hooks.openContextMenu;
    // Without a server id the gesture is dropped silently, the same rule perform applies to the
    // "reply" choice.
    hooks.reply = [self](const GetChatMessagesItem& message) {
        if (self && serverMessageId(message) && self->host_.startReply)
            self->host_.startReply(message);
    };
    hooks.react = [self](const GetChatMessagesItem& message, QPoint at) {
        if (self)
            self->openReactionPicker(message, at);
    };
    hooks.reactWith = [self](const GetChatMessagesItem& message, const QString& emoji) {
        if (self)
            self->reactWith(message, emoji);
    };
    hooks.showReactionDetails = [self](const GetChatMessagesItem& message) {
        if (self)
            self->showMessageInfo(message);
    };
    return hooks;
}

platform::ui::AnchoredMenu* MessageActions::openContextMenu(const GetChatMessagesItem& message,
                                                            QPoint globalPoint) {
    if (!view_)
        return nullptr;
    // 0 stands for no signed-in client, also when the host supplies no callback.
    const std::int64_t clientId = host_.clientId ? host_.clientId() : 0;
    const auto items = messageMenuItems(messageMenuFacts(message, clientId, chat_.state()));
    const platform::ui::MenuLook look = menuLook();
    QList<platform::ui::MenuEntry> entries;
    for (const MessageMenuItem& item : items) {
        if (item.divider) {
            entries.push_back(platform::ui::MenuEntry::separator());
            continue;
        }
        // The icon is created in its final colour, so the destructive colour is chosen here as
        // well as being flagged on the row.
        const QColor color = item.destructive ? look.destructive : look.icon;
        entries.push_back(platform::ui::MenuEntry::row(
            item.value, shell::I18nContextX::t(view_, item.labelKey),
            platform::ui::SvgIcon::icon(item.iconPath, color, 20), item.destructive));
    }
    // The connection below captures message and point by value, because the choice arrives after
    // this call has returned and the caller's references may be gone. The point is kept so that
    // choosing "react" opens the picker where the menu was.
    auto* menu = platform::ui::AnchoredMenu::openAt(view_, globalPoint, entries, look);
    // Connected with this as context: a choice after the view has gone is never heard.
    connect(menu, &platform::ui::AnchoredMenu::finished, this,
            [this, message, globalPoint](const QString& value) { perform(value, message, globalPoint); });
    return menu;
}

platform::ui::AnchoredMenu* MessageActions::openReactionPicker(const GetChatMessagesItem& message,
                                                               QPoint globalPoint) {
    if (!view_ || !serverMessageId(message))
        return nullptr;
    const std::int64_t clientId = host_.clientId ? host_.clientId() : 0;
    const QColor tint = shell::AppColorsContext::themeOrLight(view_).colorScheme.primary;
    auto* menu = showReactionPicker(view_, globalPoint, ownReactions(message, clientId), tint, menuLook());
    connect(menu, &platform::ui::AnchoredMenu::finished, this, [this, message](const QString& emoji) {
        if (!emoji.isEmpty())
            reactWith(message, emoji);
    });
    return menu;
}

// The order of the branches matters. Copy, info, retry and discard come before the server id test
// because they also serve messages that have none; moving them below it would disable them for
// unsent messages. Unknown values fall through without effect.
void MessageActions::perform(const QString& value, const GetChatMessagesItem& message, QPoint globalPoint) {
    if (!view_ || value.isEmpty())
        return;
    const bool hasServerId = serverMessageId(message).has_value();
    if (value == QLatin1String("copy")) {
        platform::async::spawn(copyMessage(message), kSpawnLabel);
    } else if (value == QLatin1String("info")) {
        showMessageInfo(message);
    } else if (value == QLatin1String("retry")) {
        // Retry and discard address a message by its string id. The type is tested first because
        // get<std::string>() throws on a numeric id.
        if (message.id.json().is_string()) {
            platform::async::spawn(chat_.retrySendChatMessage(message.id.json().get<std::string>()),
                                   kSpawnLabel);
        }
    } else if (value == QLatin1String("discard")) {
        if (message.id.json().is_string())
            chat_.discardFailedMessage(message.id.json().get<std::string>());
    } else if (!hasServerId) {
        return;  // the remaining actions need the server's id
    } else if (value == QLatin1String("reply")) {
        if (host_.startReply)
            host_.startReply(message);
    } else if (value == QLatin1String("react")) {
        openReactionPicker(message, globalPoint);
    } else if (value == QLatin1String("forward")) {
        showForwardPicker(message);
    } else if (value == QLatin1String("edit")) {
        if (host_.startEdit)
            host_.startEdit(message);
    } else if (value == QLatin1String("delete")) {
        deleteMessage(message);
    }
}

// Reached from the row gesture and from the picker, so the id is tested here and not left to the
// callers.
void MessageActions::reactWith(const GetChatMessagesItem& message, const QString& emoji) {
    const auto id = serverMessageId(message);
    if (!id)
        return;
    platform::async::spawn(chat_.reactToMessage(emoji.toStdString(), *id), kSpawnLabel);
}

void MessageActions::deleteMessage(const GetChatMessagesItem& message) {
    if (!serverMessageId(message))
        return;
    // A failed delete keeps the row and shows nothing; spawn logs it.
    platform::async::spawn(chat_.deleteMessage(message), kSpawnLabel);
}

void MessageActions::showMessageInfo(const GetChatMessagesItem& message) {
    // A reference into the engine's state, good only for the test and the copy below. The dialog
    // factory captures that copy, so a later change of the open conversation does not alter what
    // the sheet shows.
    const auto& conversation = chat_.state().selectedConversation;
    if (!view_ || !host_.router || !conversation)
        return;
    const GetChatItem open = *conversation;
    const std::int64_t clientId = host_.clientId ? host_.clientId() : 0;
    platform::ui::DialogOptions options;
    options.cornerRadius = 16;
    QPointer<QWidget> context = view_;
    // Built inside the view first, so that it reads the view's theme and texts.
    platform::ui::DialogFactory factory = [message, open, clientId,
                                           context](const platform::ui::DialogHandle& handle) {
        return new MessageInfoSheet(
            message, open, clientId, [handle] { handle.close(); }, context);
    };
    platform::async::spawn(host_.router->showDialog(std::move(factory), options), kSpawnLabel);
}

void MessageActions::showForwardPicker(const GetChatMessagesItem& message) {
    if (!view_ || !host_.router || !serverMessageId(message))
        return;
    // The targets are taken once, when the dialog is requested; conversations that arrive later
    // are not offered.
    std::vector<GetChatItem> targets = forwardTargets(chat_.state());
    QPointer<MessageActions> self(this);
    // A plain pointer, unlike self: the engine has to outlive the picker, which forwards through
    // it even if this object has gone.
    ChatCubit* chat = &chat_;
    platform::ui::DialogOptions options;
    options.cornerRadius = 16;
    platform::ui::DialogFactory factory = [targets, message, chat,
                                           self](const platform::ui::DialogHandle& handle) {
        ForwardPicker::Forward forward = [chat](std::int64_t id, std::vector<std::int64_t> to) {
            return chat->forwardMessage(id, std::move(to));
        };
        return new ForwardPicker(
            targets, message, std::move(forward), [handle] { handle.close(); },
            [self](std::size_t count) {
                if (self && self->view_)
                    self->showNotice(forwardedNotice(self->t("messageForwarded"), count));
            },
            self ? self->view_.data() : nullptr);
    };
    platform::async::spawn(host_.router->showDialog(std::move(factory), options), kSpawnLabel);
}

// Takes the message by value because the coroutine suspends: a reference could dangle once perform
// has returned. The token is taken before the first suspension, while this object certainly
// exists.
QCoro::Task<void> MessageActions::copyMessage(GetChatMessagesItem message) {
    auto alive = lifetime_.token();
    // The text's notice is looked up before the clipboard is written.
    const QString messageCopied = t("messageCopiedToClipboard");
    platform::ui::MediaFetcher& fetcher =
        host_.fetcher ? *host_.fetcher : platform::ui::MediaFetcher::instance();
    QCoro::Task<CopyOutcome> copying =
        copyMessageContent(message, host_.clipboard, fetcher, chat_.logger(), host_.copyOptions);
    const CopyOutcome outcome = co_await copying;
    // The token is asked first, since view_ is a member and may only be read if this object still
    // exists. The order of the two tests must not be swapped.
    if (alive.gone("copyMessage") || !view_)
        co_return;
    const std::function<QString(const QString&)> translate = [this](const QString& key) {
        return shell::I18nContextX::t(view_, key);
    };
    const QString notice = copyNotice(outcome, translate, messageCopied);
    // An empty notice means the message had nothing to copy, and the user is told nothing.
    if (!notice.isEmpty())
        showNotice(notice);
}

// noticeShown is emitted even when the view has no notice host, so listeners hear of the text
// whether or not it was displayed.
void MessageActions::showNotice(const QString& text) {
    if (!view_)
        return;
    if (auto* host = platform::ui::FloatingNoticeHost::of(view_))
        host->show(shell::appSnackBar(text));
    Q_EMIT noticeShown(text);
}

}  // namespace tandrell::chat::screens
