#include "chat/screens/conversation/thread_model.h"

namespace tandrell::chat::screens {

std::optional<std::int64_t> serverMessageId(const GetChatMessagesItem& message) {
    const auto& id = message.id.json();
    if (id.is_number_integer())
        return id.get<std::int64_t>();
    return std::nullopt;
}

QString threadRowKey(const GetChatMessagesItem& message) {
    const auto& id = message.id.json();
    if (id.is_number_integer())
        return QStringLiteral("m") + QString::number(id.get<std::int64_t>());
    if (id.is_string())
        return QStringLiteral("t") + QString::fromStdString(id.get<std::string>());
    return QStringLiteral("x") + QString::fromStdString(id.dump());
}

std::vector<ThreadRow> threadRows(const ChatState& state) {
    std::vector<ThreadRow> rows;
    rows.reserve(state.selectedConversationMessages.size() + 1);
    const bool group = state.selectedConversation && state.selectedConversation->isGroup;
    const auto hit = state.currentSearchHighlightId();
    for (const GetChatMessagesItem& message : state.selectedConversationMessages) {
        ThreadRow row;
        row.key = threadRowKey(message);
        row.message = message;
        row.group = group;
        const auto& id = message.id.json();
        row.searchHit = hit && id.is_number_integer() && id.get<std::int64_t>() == *hit;
        row.failed = id.is_string() && state.isFailed(id.get<std::string>());
        rows.push_back(std::move(row));
    }
    if (state.selectedConversation) {
        if (const auto* typing = state.typingMap.find(state.selectedConversation->id)) {
            ThreadRow row;
            row.key = QStringLiteral("typing");
            row.typingText = group ? QString::fromStdString(typing->name) + QStringLiteral(" is typing...")
                                   : QStringLiteral("typing...");
            rows.push_back(std::move(row));
        }
    }
    return rows;
}

void ThreadModel::apply(const ChatState& state) {
    // The rows hold the messages; the layouts read only the conversation, the search and the failed sends.
    ChatState facts;
    facts.selectedConversation = state.selectedConversation;
    facts.messageSearchActive = state.messageSearchActive;
    facts.messageSearchResults = state.messageSearchResults;
    facts.messageSearchCurrentIndex = state.messageSearchCurrentIndex;
    facts.failedMessageIds = state.failedMessageIds;
    state_ = std::make_shared<const ChatState>(std::move(facts));
    applyRows(rows_, threadRows(state), [](const ThreadRow& row) { return row.key; });
}

int ThreadModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant ThreadModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    if (role == KeyRole)
        return rows_[static_cast<std::size_t>(index.row())].key;
    return {};
}

int ThreadModel::rowOf(const QString& key) const {
    for (int i = rowCount() - 1; i >= 0; --i)
        if (rows_[static_cast<std::size_t>(i)].key == key)
            return i;
    return -1;
}

}  // namespace tandrell::chat::screens
