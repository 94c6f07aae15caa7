#pragma once

#include "chat/engine/chat_state.h"
#include "platform/ui/keyed_diff.h"

#include <QtCore/QHash>
#include <QtCore/QString>

#include <memory>
#include <optional>

namespace tandrell::chat::screens {

// One row of the thread: a message, or the typing bubble below the newest message. Besides the message it
// carries what of the chat state its looks depend on, so an equal row paints the same.
struct ThreadRow {
    QString key;
    // The chat state's own element (immutable, shared with the state), not a copy; none: the typing bubble.
    std::shared_ptr<const GetChatMessagesItem> message;
    QString typingText;  // the typing bubble's text
    bool group = false;
    bool searchHit = false;
    bool failed = false;
    // Rows are equal when they show equal messages, whether or not they share them.
    bool operator==(const ThreadRow& other) const;
};

// The server's integer id of a message; none while it is being sent (its temporary id is never sent).
std::optional<std::int64_t> serverMessageId(const GetChatMessagesItem& message);
// The key of a message's row: its server id, or its temporary id while it is being sent.
QString threadRowKey(const GetChatMessagesItem& message);
// The rows of a state, oldest first; the typing bubble last when someone types in the open conversation.
std::vector<ThreadRow> threadRows(const ChatState& state);

// The open thread, oldest first, so that the newest row is at the bottom of the list. Each state is applied
// as a keyed diff: rows are inserted, removed, moved and changed, never reset. A state that adds a page at
// either end, or removes a run, costs a comparison of the rows it keeps and a copy of those it adds.
class ThreadModel : public platform::ui::KeyedListModel {
public:
    enum Role { KeyRole = Qt::UserRole + 1 };

    explicit ThreadModel(QObject* parent = nullptr);

    void apply(const ChatState& state);
    // Whether the last state applied changed the thread's messages (not only the typing row or the flags).
    bool messagesChanged() const { return messagesChanged_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    const ThreadRow& row(int index) const { return rows_[static_cast<std::size_t>(index)]; }
    // What of the state the rows were taken from the layouts read (no thread, no conversation list).
    const ChatState& state() const { return *state_; }
    // The model row of a message, -1 when it is not in the thread.
    int rowOf(const QString& key) const;

    // The list's own index, where 0 is the newest row (the typing bubble while it shows), and back.
    static int listIndex(int modelRow, int rowCount) { return rowCount - 1 - modelRow; }
    static int modelRow(int listIndex, int rowCount) { return rowCount - 1 - listIndex; }

private:
    bool applyInPlace(const ChatState& state, bool sameFacts);
    void insertMessages(const SharedList<GetChatMessagesItem>& messages, int first, int count,
                        const ChatState& state);
    void removeRows(int first, int count);
    void changeRows(const ChatState& state, std::optional<ThreadRow> typing, bool sameFacts);
    int messageRows() const;

    std::vector<ThreadRow> rows_;
    std::shared_ptr<const ChatState> state_ = std::make_shared<const ChatState>();
    bool messagesChanged_ = false;
    // Row by key, made again on the first look-up after the rows moved.
    mutable QHash<QString, int> byKey_;
    mutable bool byKeyStale_ = true;
};

}  // namespace tandrell::chat::screens
