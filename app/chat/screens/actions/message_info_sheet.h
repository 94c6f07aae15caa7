#pragma once

#include "chat/screens/actions/message_receipts.h"

#include <QtWidgets/QWidget>

#include <cstdint>
#include <functional>

class QVBoxLayout;

namespace tandrell::chat::screens {

// The message once more as an own bubble, then who reacted with what, who read it and to whom it was
// delivered but not yet read. It reads only what it is given and changes nothing.
class MessageInfoSheet : public QWidget {
    Q_OBJECT
public:
    static constexpr QSize kSize{420, 560};

    MessageInfoSheet(core::models::GetChatMessagesItem message, core::models::GetChatItem conversation,
                     std::int64_t currentClientId, std::function<void()> close, QWidget* parent = nullptr);

    const MessageReceipts& receipts() const { return receipts_; }

    // "h:mm a" of the message's time, in local time.
    static QString formatTime(const core::DateTime& time);

private:
    void build();
    QWidget* buildHeader();
    QWidget* buildPreview();
    void addReactions(QVBoxLayout* column);
    void addReceiptSection(QVBoxLayout* column, QColor mark, const QString& title,
                           const std::vector<ParticipantStatus>& entries, const QString& emptyText);
    QWidget* personRow(const QString& name, const QString& subtitle, const QString& avatarUrl, QColor circle);

    core::models::GetChatMessagesItem message_;
    core::models::GetChatItem conversation_;
    std::int64_t clientId_;
    std::function<void()> close_;
    MessageReceipts receipts_;
};

}  // namespace tandrell::chat::screens
