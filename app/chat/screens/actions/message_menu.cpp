/*
 * Decides which actions a message's menu offers and in what order. A message and the chat state
 * are first reduced to a small set of facts, and the row list is then built from those facts
 * alone. The copy rule is shared between the menu and the separate copy check, so the two agree.
 */
#include "chat/screens/actions/message_menu.h"

namespace tandrell::chat::screens {
namespace {

// The values fill MessageMenuItem by position, so their order must match the struct's fields; the
// last one is the divider flag.
MessageMenuItem item(const char* value, const char* key, const char* icon, bool destructive = false) {
    return {QString::fromLatin1(value), QString::fromLatin1(key), QString::fromLatin1(icon), destructive,
            false};
}

MessageMenuItem divider() {
    MessageMenuItem out;
    out.divider = true;
    return out;
}

const MessageMenuItem kReply = item("reply", "reply", ":/icons/filled_reply.svg");
const MessageMenuItem kReact = item("react", "react", ":/icons/outlined_sentiment_satisfied.svg");
const MessageMenuItem kForward = item("forward", "forward", ":/icons/filled_forward.svg");
const MessageMenuItem kCopy = item("copy", "copy", ":/icons/outlined_content_copy.svg");
const MessageMenuItem kInfo = item("info", "messageInfo", ":/icons/outlined_info.svg");
const MessageMenuItem kEdit = item("edit", "edit", ":/icons/outlined_edit.svg");
const MessageMenuItem kDelete = item("delete", "delete", ":/icons/outlined_delete.svg", true);
const MessageMenuItem kRetry = item("retry", "retry", ":/icons/filled_refresh.svg");
// Looks the same as kDelete, with the same label key and icon; only the value "discard" tells the
// two apart.
const MessageMenuItem kDiscard = item("discard", "delete", ":/icons/outlined_delete.svg", true);

bool copyable(const MessageMenuFacts& facts) {
    return facts.messageType == QLatin1String("text") ||
           (facts.messageType == QLatin1String("media") && facts.hasAttachments);
}

}  // namespace

// An own text message on the server gives reply, react, forward, copy, info, divider, edit,
// delete. The same message still pending gives copy and info, and once failed gives copy, divider,
// retry, discard. The list can be empty, for instance for a pending message that is not own, has
// no reactions and cannot be copied.
std::vector<MessageMenuItem> messageMenuItems(const MessageMenuFacts& facts) {
    std::vector<MessageMenuItem> items;
    const bool canCopy = copyable(facts);
    if (facts.failed) {
        if (canCopy) {
            items.push_back(kCopy);
            items.push_back(divider());
        }
        items.push_back(kRetry);
        items.push_back(kDiscard);
        return items;
    }
    if (!facts.temporary) {
        items.insert(items.end(), {kReply, kReact, kForward});
    }
    if (canCopy) {
        items.push_back(kCopy);
    }
    if (facts.own || facts.hasReactions) {
        items.push_back(kInfo);
    }
    // The divider cannot come first here, because a message that is not temporary already has
    // reply, react and forward above it.
    if (facts.own && !facts.temporary) {
        items.push_back(divider());
        if (facts.messageType == QLatin1String("text") || facts.messageType == QLatin1String("media")) {
            items.push_back(kEdit);
        }
        items.push_back(kDelete);
    }
    return items;
}

// A message without a client sender is not own, whatever id is passed.
bool isOwnMessage(const GetChatMessagesItem& message, std::int64_t clientId) {
    return message.senderClientId.has_value() && *message.senderClientId == clientId;
}

MessageMenuFacts messageMenuFacts(const GetChatMessagesItem& message, std::int64_t clientId,
                                  const ChatState& state) {
    MessageMenuFacts facts;
    facts.own = isOwnMessage(message, clientId);
    facts.messageType = QString::fromStdString(message.messageType);
    facts.hasAttachments = message.media.has_value() && !message.media->empty();
    facts.hasReactions = !message.reactionsMap.empty();
    facts.temporary = !serverMessageId(message).has_value();
    // Needs temporary to be set first. The string check comes before the conversion, so an id of
    // another JSON type is not converted and counts as not failed.
    facts.failed = facts.temporary && message.id.json().is_string() &&
                   state.isFailed(message.id.json().get<std::string>());
    return facts;
}

// Only the two facts that copyable reads are filled in; a rule that reads more must set them here
// as well.
bool canCopyMessage(const GetChatMessagesItem& message) {
    MessageMenuFacts facts;
    facts.messageType = QString::fromStdString(message.messageType);
    facts.hasAttachments = message.media.has_value() && !message.media->empty();
    return copyable(facts);
}

}  // namespace tandrell::chat::screens
