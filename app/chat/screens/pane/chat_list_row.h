#pragma once

#include "chat/engine/chat_state.h"
#include "chat/screens/bubble/message_status_icon.h"
#include "core/util/date_time.h"

#include <QtCore/QString>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace tandrell::chat::screens {

// What one row of the chats pane shows, worked out from the chat state when the list is built. The loader row
// (more pages on their way) has no conversation; its id is kLoaderRowId.
struct ChatListRow {
    std::int64_t id = 0;
    bool loader = false;
    QString name;
    QString initial;    // the avatar's letter: the name's first character upper-cased, "?" without a name
    QString avatarUrl;  // empty: the letter
    QString preview;    // the first attachment's type, else the last message's text (markup not yet applied)
    QString time;       // the relative age of the last message, empty without one
    std::int64_t unreadCount = 0;
    bool typing = false;
    std::optional<MessageStatusKind> status;  // only for a client's message while nobody types
    bool pinned = false;
    bool muted = false;
    bool selected = false;
    // Where the row stands: pinned first, then by lastMessageMicros newest first, then in the order the
    // pages listed the conversations.
    std::int64_t listedTime = 0;
    std::size_t listedAt = 0;

    bool unread() const { return unreadCount > 0; }
    bool operator==(const ChatListRow&) const = default;
};

inline constexpr std::int64_t kLoaderRowId = -1;
ChatListRow loaderRow();

// Whether `a` stands above `b` in the list.
bool listedBefore(const ChatListRow& a, const ChatListRow& b);

// "999+" above 999, else the number.
QString countBadgeText(std::int64_t count);

// The row of one conversation, the `listedAt`th of the state's; `clientId` is the signed-in client (0 when
// none).
ChatListRow chatListRow(const GetChatItem& conversation, const ChatState& state, std::int64_t clientId,
                        const core::DateTime& now, std::size_t listedAt = 0);

// The rows of the list: the sorted conversations filtered by `query` (trimmed), then the loader row while
// more are loading and no filter is active.
std::vector<ChatListRow> chatListRows(const ChatState& state, const QString& query, std::int64_t clientId,
                                      const core::DateTime& now);

}  // namespace tandrell::chat::screens
