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
    // Puts each row in its place by listedBefore: a row of a listed conversation replaces it, moved when its
    // place changed, and a new one is inserted; the other rows are left as they are, so the work is that of
    // the rows given. The rows listed must be in that order already, without a filter.
    void placeRows(const std::vector<ChatListRow>& rows);
    // Adds or removes the loader row at the end.
    void setLoaderRow(bool shown);
    // How many rows the last change was handed: the whole list for setRows, the changed rows for placeRows.
    std::size_t lastChangeSize() const { return lastChangeSize_; }
    const std::vector<ChatListRow>& rows() const { return rows_; }
    const ChatListRow& row(int index) const { return rows_.at(static_cast<std::size_t>(index)); }
    // The row of a conversation, -1 when it is not listed.
    int indexOf(std::int64_t conversationId) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    void placeRow(const ChatListRow& row);
    // The rows of conversations: all but the loader row.
    int conversationRows() const;

    std::vector<ChatListRow> rows_;
    std::size_t lastChangeSize_ = 0;
};

}  // namespace tandrell::chat::screens
