/*
 * Keeps rows_ in step with the attached views by two routes: setRows hands a whole list to the
 * keyed diff, while placeRows finds the place of single rows by binary search. Rows are told apart
 * by id, and a loader row, when present, is the last one and stays out of the search.
 */
#include "chat/screens/pane/chat_list_model.h"

namespace tandrell::chat::screens {

void ChatListModel::setRows(std::vector<ChatListRow> rows) {
    // Read before the move below, after which the argument's size can no longer be relied on.
    lastChangeSize_ = rows.size();
    applyRows(rows_, std::move(rows), [](const ChatListRow& row) { return QString::number(row.id); });
}

void ChatListModel::placeRows(const std::vector<ChatListRow>& rows) {
    lastChangeSize_ = rows.size();
    for (const ChatListRow& row : rows) {
        placeRow(row);
    }
}

int ChatListModel::conversationRows() const {
    return !rows_.empty() && rows_.back().loader ? static_cast<int>(rows_.size()) - 1
                                                 : static_cast<int>(rows_.size());
}

void ChatListModel::placeRow(const ChatListRow& row) {
    const int from = indexOf(row.id);
    if (from >= 0 && rows_[static_cast<std::size_t>(from)] == row)
        return;
    // The place among the other rows, which stay in order.
    const int others = conversationRows() - (from >= 0 ? 1 : 0);
    // Reads the list as if the row were already taken out: with from = 2, k = 1 gives row 1 and k
    // = 2 gives row 3.
    const auto otherRow = [&](int k) -> const ChatListRow& {
        return rows_[static_cast<std::size_t>(from >= 0 && k >= from ? k + 1 : k)];
    };
    // The search ends at the first other row that is not listed before this one, so a tie puts
    // this row ahead of its equals.
    int low = 0;
    int high = others;
    while (low < high) {
        const int middle = (low + high) / 2;
        if (listedBefore(otherRow(middle), row))
            low = middle + 1;
        else
            high = middle;
    }
    const int to = low;
    if (from < 0) {
        beginInsertRows({}, to, to);
        rows_.insert(rows_.begin() + to, row);
        endInsertRows();
        return;
    }
    // Qt refuses a move onto the same place, so a row that stays goes straight to the replacement
    // below.
    if (to != from) {
        // Qt names the destination as the row before which the moved row lands, in the old list.
        beginMoveRows({}, from, from, {}, to > from ? to + 1 : to);
        ChatListRow moved = std::move(rows_[static_cast<std::size_t>(from)]);
        rows_.erase(rows_.begin() + from);
        rows_.insert(rows_.begin() + to, std::move(moved));
        endMoveRows();
    }
    // Up to here the row has its old contents, moved or not; the new ones need their own signal to
    // be painted.
    rows_[static_cast<std::size_t>(to)] = row;
    Q_EMIT dataChanged(index(to), index(to));
}

void ChatListModel::setLoaderRow(bool shown) {
    const bool present = !rows_.empty() && rows_.back().loader;
    if (shown == present)
        return;
    const int last = static_cast<int>(rows_.size());
    if (shown) {
        beginInsertRows({}, last, last);
        rows_.push_back(loaderRow());
        endInsertRows();
    } else {
        beginRemoveRows({}, last - 1, last - 1);
        rows_.pop_back();
        endRemoveRows();
    }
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
