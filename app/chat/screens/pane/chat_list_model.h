#pragma once

#include "chat/screens/pane/chat_list_row.h"
#include "platform/ui/keyed_diff.h"

#include <vector>

namespace tandrell::chat::screens {

// The rows of the chats pane. Each new list is applied as a keyed diff by conversation id: a conversation
// that moves up (a new message, a pin) is moved, never removed and inserted, so the view keeps its scroll
// position and selection.
class ChatListModel : public platform::ui::KeyedListModel {
    Q_OBJECT
public:
    using KeyedListModel::KeyedListModel;

    void setRows(std::vector<ChatListRow> rows);
    const std::vector<ChatListRow>& rows() const { return rows_; }
    const ChatListRow& row(int index) const { return rows_.at(static_cast<std::size_t>(index)); }
    // The row of a conversation, -1 when it is not listed.
    int indexOf(std::int64_t conversationId) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    std::vector<ChatListRow> rows_;
};

}  // namespace tandrell::chat::screens
