/*
 * Turns the chat state into keyed rows, one per message in order and a typing row last when
 * someone types, and keeps a list model in step with it. Each new state is first matched against
 * the present rows from both ends, so the usual changes become one insertion or removal plus
 * updates in place; other changes go through a full diff. Rows share their messages with the state
 * instead of copying them. The index from key to row is only marked stale when rows move and is
 * rebuilt at the next look-up.
 */
#include "chat/screens/conversation/thread_model.h"

namespace tandrell::chat::screens {

std::optional<std::int64_t> serverMessageId(const GetChatMessagesItem& message) {
    const auto& id = message.id.json();
    if (id.is_number_integer())
        return id.get<std::int64_t>();
    return std::nullopt;
}

// The prefix keeps ids of different types apart: the number 7 gives "m7", the string "7" gives
// "t7". Other JSON values are written out after an "x", as in "xnull".
QString threadRowKey(const GetChatMessagesItem& message) {
    const auto& id = message.id.json();
    if (id.is_number_integer())
        return QStringLiteral("m") + QString::number(id.get<std::int64_t>());
    if (id.is_string())
        return QStringLiteral("t") + QString::fromStdString(id.get<std::string>());
    return QStringLiteral("x") + QString::fromStdString(id.dump());
}

namespace {

const QString kTypingKey = QStringLiteral("typing");

ThreadRow messageRow(const SharedList<GetChatMessagesItem>::Element& element, const ChatState& state,
                     bool group, std::optional<std::int64_t> hit) {
    const GetChatMessagesItem& message = *element;
    ThreadRow row;
    row.key = threadRowKey(message);
    row.message = element;
    row.group = group;
    const auto& id = message.id.json();
    // Without a current search hit, or for an id that is not an integer, this is false.
    row.searchHit = hit && id.is_number_integer() && id.get<std::int64_t>() == *hit;
    // Only string ids are looked up among the failed sends; a message with an integer id is not
    // marked failed.
    row.failed = id.is_string() && state.isFailed(id.get<std::string>());
    return row;
}

std::optional<ThreadRow> typingRow(const ChatState& state, bool group) {
    if (!state.selectedConversation)
        return std::nullopt;
    // Looked up by the selected conversation, so typing in another one adds no row here.
    const auto* typing = state.typingMap.find(state.selectedConversation->id);
    if (!typing)
        return std::nullopt;
    ThreadRow row;
    row.key = kTypingKey;
    row.typingText = group ? QString::fromStdString(typing->name) + QStringLiteral(" is typing...")
                           : QStringLiteral("typing...");
    return row;
}

bool isGroup(const ChatState& state) {
    return state.selectedConversation && state.selectedConversation->isGroup;
}

// Whether the row shows the message, without making the message's key.
bool sameId(const ThreadRow& row, const SharedList<GetChatMessagesItem>::Element& element) {
    if (!row.message)
        return false;
    // The same shared element needs no comparison of ids.
    if (row.message == element)
        return true;
    const GetChatMessagesItem& message = *element;
    const auto& a = row.message->id.json();
    const auto& b = message.id.json();
    if (a.is_number_integer() && b.is_number_integer())
        return a.get<std::int64_t>() == b.get<std::int64_t>();
    if (a.is_string() && b.is_string())
        return a.get_ref<const std::string&>() == b.get_ref<const std::string&>();
    // Ids of different or other types are compared by key; an integer and a string never match, as
    // their prefixes differ.
    return row.key == threadRowKey(message);
}

}  // namespace

bool ThreadRow::operator==(const ThreadRow& other) const {
    if (key != other.key || typingText != other.typingText || group != other.group ||
        searchHit != other.searchHit || failed != other.failed || !message != !other.message)
        return false;
    // Past the check above, both messages are null or neither is. Two nulls are equal by the first
    // test, so the second never dereferences one.
    return message == other.message || *message == *other.message;
}

std::vector<ThreadRow> threadRows(const ChatState& state) {
    std::vector<ThreadRow> rows;
    rows.reserve(state.selectedConversationMessages.size() + 1);
    const bool group = isGroup(state);
    const auto hit = state.currentSearchHighlightId();
    const auto& messages = state.selectedConversationMessages;
    for (std::size_t i = 0; i < messages.size(); ++i)
        rows.push_back(messageRow(messages.element(i), state, group, hit));
    // The typing row must come last: messageRows looks for it only there.
    if (auto typing = typingRow(state, group))
        rows.push_back(std::move(*typing));
    return rows;
}

ThreadModel::ThreadModel(QObject* parent) : KeyedListModel(parent) {
    // First among the receivers, so that a look-up in any other one sees the rows as they are now.
    const auto stale = [this] {
        byKeyStale_ = true;
    };
    // These signals cover changes in the order or number of rows. Updates in place by changeRows
    // leave the keys as they are, so they need no rebuild.
    connect(this, &QAbstractItemModel::rowsInserted, this, stale);
    connect(this, &QAbstractItemModel::rowsRemoved, this, stale);
    connect(this, &QAbstractItemModel::rowsMoved, this, stale);
    connect(this, &QAbstractItemModel::modelReset, this, stale);
    connect(this, &QAbstractItemModel::layoutChanged, this, stale);
}

void ThreadModel::apply(const ChatState& state) {
    // What a row's flags come from, besides its message.
    const bool sameFacts = isGroup(*state_) == isGroup(state) &&
                           state_->currentSearchHighlightId() == state.currentSearchHighlightId() &&
                           state_->failedMessageIds == state.failedMessageIds;
    // The rows hold the messages; the layouts read only the conversation, the search and the failed sends.
    ChatState facts;
    facts.selectedConversation = state.selectedConversation;
    facts.messageSearchActive = state.messageSearchActive;
    facts.messageSearchResults = state.messageSearchResults;
    facts.messageSearchCurrentIndex = state.messageSearchCurrentIndex;
    facts.failedMessageIds = state.failedMessageIds;
    // Replaced before the rows change, so a receiver of the row signals that reads the state finds
    // the new facts.
    state_ = std::make_shared<const ChatState>(std::move(facts));
    if (applyInPlace(state, sameFacts))
        return;
    // Set again here, as applyInPlace may have left it false when the number of messages stayed
    // the same.
    messagesChanged_ = true;
    applyRows(rows_, threadRows(state), [](const ThreadRow& row) { return row.key; });
    // Kept rows equal to the state's still point at the messages they were made from.
    const auto& messages = state.selectedConversationMessages;
    for (std::size_t i = 0; i < messages.size() && i < rows_.size(); ++i)
        rows_[i].message = messages.element(i);
}

// Only a typing row has no message. Five messages and a typing row make six rows, and this gives
// 5.
int ThreadModel::messageRows() const {
    return int(rows_.size()) - (!rows_.empty() && !rows_.back().message ? 1 : 0);
}

// The common states: nothing moved, a page or a message came at either end, or a run went. Anything else
// (a thread of another conversation, a message moved) takes the full diff.
bool ThreadModel::applyInPlace(const ChatState& state, bool sameFacts) {
    const auto& messages = state.selectedConversationMessages;
    const int before = messageRows();
    const int after = int(messages.size());
    const int shortest = std::min(before, after);
    // Rows 1 2 3 against messages 0 1 2 3 give prefix 0 and suffix 3, all the old rows, so one is
    // inserted at 0. Rows 1 2 3 4 against 1 4 give 1 and 1, all the new messages, so two are
    // removed at 1. Rows 1 2 against 2 1 give 0 and 0, which fits neither.
    int prefix = 0;
    while (prefix < shortest && sameId(rows_[std::size_t(prefix)], messages.element(std::size_t(prefix))))
        ++prefix;
    int suffix = 0;
    // The limit keeps a row from counting in both runs: two unchanged rows would otherwise give 2
    // + 2, equal to neither count.
    while (suffix < shortest - prefix &&
           sameId(rows_[std::size_t(before - 1 - suffix)], messages.element(std::size_t(after - 1 - suffix))))
        ++suffix;
    messagesChanged_ = before != after;
    if (prefix + suffix == before) {
        if (after > before)
            insertMessages(messages, prefix, after - before, state);
    } else if (prefix + suffix == after) {
        removeRows(prefix, before - after);
    } else {
        // No row has been touched yet, so the full diff starts from the rows as they were.
        return false;
    }
    changeRows(state, typingRow(state, isGroup(state)), sameFacts);
    return true;
}

void ThreadModel::insertMessages(const SharedList<GetChatMessagesItem>& messages, int first, int count,
                                 const ChatState& state) {
    const bool group = isGroup(state);
    const auto hit = state.currentSearchHighlightId();
    std::vector<ThreadRow> added;
    added.reserve(std::size_t(count));
    for (int i = first; i < first + count; ++i)
        added.push_back(messageRow(messages.element(std::size_t(i)), state, group, hit));
    // The last index is inclusive: 20 messages at the front are rows 0 to 19. The count must be at
    // least 1, which the caller ensures.
    beginInsertRows({}, first, first + count - 1);
    rows_.insert(rows_.begin() + first, std::make_move_iterator(added.begin()),
                 std::make_move_iterator(added.end()));
    endInsertRows();
}

void ThreadModel::removeRows(int first, int count) {
    beginRemoveRows({}, first, first + count - 1);
    rows_.erase(rows_.begin() + first, rows_.begin() + first + count);
    endRemoveRows();
}

// The kept rows take what changed in their messages and flags; the typing row comes, goes or changes. A row
// that still shares its message with the state, under the same facts, is as it was: a page costs its rows.
void ThreadModel::changeRows(const ChatState& state, std::optional<ThreadRow> typing, bool sameFacts) {
    const auto& messages = state.selectedConversationMessages;
    const bool group = isGroup(state);
    const auto hit = state.currentSearchHighlightId();
    // The message rows already match the state's messages in number here, so one more row can only
    // be the typing row.
    const bool typed = messageRows() < int(rows_.size());
    if (typed && !typing)
        removeRows(int(rows_.size()) - 1, 1);
    if (!typed && typing) {
        const int at = int(rows_.size());
        beginInsertRows({}, at, at);
        rows_.push_back(std::move(*typing));
        endInsertRows();
        // Its value has been moved into the rows; emptied, it is skipped by the comparison at the
        // end.
        typing.reset();
    }
    // Sized after the typing row has come or gone, so each flag matches a final row. A typing row
    // just inserted stays unmarked, its insertion having announced it.
    std::vector<bool> changed(rows_.size(), false);
    for (std::size_t i = 0; i < messages.size(); ++i) {
        ThreadRow& row = rows_[i];
        const auto& element = messages.element(i);
        if (sameFacts && row.message == element)
            continue;
        if (row.message != element) {
            // A new object with equal content is taken over without marking the row, so it is not
            // painted again for nothing.
            if (*row.message != *element) {
                changed[i] = true;
                messagesChanged_ = true;
            }
            row.message = element;  // the state's own, so the one it replaced can go
        }
        const auto& id = element->id.json();
        const bool searchHit = hit && id.is_number_integer() && id.get<std::int64_t>() == *hit;
        const bool failed = id.is_string() && state.isFailed(id.get<std::string>());
        if (row.group != group || row.searchHit != searchHit || row.failed != failed) {
            row.group = group;
            row.searchHit = searchHit;
            row.failed = failed;
            changed[i] = true;
        }
    }
    // A typing value left here means the row was there before, so the last row is the typing row.
    if (typing && rows_.back().typingText != typing->typingText) {
        rows_.back() = std::move(*typing);
        changed.back() = true;
    }
    // Announced once all rows are updated, so no receiver sees a half-updated list.
    signalChangedRuns(changed);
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
    // Several insertions or removals between two look-ups cost one rebuild.
    if (byKeyStale_) {
        byKey_.clear();
        byKey_.reserve(qsizetype(rows_.size()));
        // The last of equal keys wins, as a search from the newest row would find it.
        for (int i = 0; i < rowCount(); ++i) byKey_.insert(rows_[static_cast<std::size_t>(i)].key, i);
        byKeyStale_ = false;
    }
    // A key with no row gives -1.
    return byKey_.value(key, -1);
}

}  // namespace tandrell::chat::screens
