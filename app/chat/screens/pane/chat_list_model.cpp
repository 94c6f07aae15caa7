#include "chat/screens/pane/chat_list_model.h"

namespace tandrell::chat::screens {

void ChatListModel::setRows(std::vector<ChatListRow> rows) {
    applyRows(rows_, std::move(rows), [](const ChatListRow& row) { return QString::number(row.id); });
}

int ChatListModel::indexOf(std::int64_t conversationId) const {
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        if (rows_[i].id == conversationId)
            return static_cast<int>(i);
    }
    return -1;
}

int ChatListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant ChatListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const ChatListRow& entry = row(index.row());
    // The delegate paints from the row itself; the text roles serve accessibility and tests.
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return entry.name;
    if (role == Qt::UserRole)
        return QVariant::fromValue(entry.id);
    return {};
}

}  // namespace tandrell::chat::screens
