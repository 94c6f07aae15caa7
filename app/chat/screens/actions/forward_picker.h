#pragma once

#include "chat/engine/chat_state.h"
#include "platform/async/lifetime.h"

#include <QCoro/QCoroTask>
#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

class QLineEdit;
class QLabel;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;
class QHBoxLayout;
class QPropertyAnimation;

namespace tandrell::chat::screens {

// The conversations offered as targets: the list in its order without the open one.
std::vector<GetChatItem> forwardTargets(const ChatState& state);
// Those whose name contains the trimmed query, ignoring case; all for an empty query.
std::vector<GetChatItem> filterConversations(const std::vector<GetChatItem>& conversations,
                                             const QString& query);
// The send button's label: the word, two spaces, a middle dot, two spaces and the count.
QString forwardButtonLabel(const QString& forward, std::size_t count);
// The notice after a completed send: the text, with " (n)" when more than one was chosen.
QString forwardedNotice(const QString& forwarded, std::size_t count);

// Picks any number of the given conversations (kept fixed while it is open) and forwards the message to them
// in one request. A completed send closes it and reports the count; a failure keeps it open and usable.
class ForwardPicker : public QWidget {
    Q_OBJECT
public:
    static constexpr QSize kSize{480, 580};
    static constexpr std::chrono::milliseconds kChipsAnimation{200};
    static constexpr std::chrono::milliseconds kCircleAnimation{180};

    // Forwards a message id to conversation ids; ChatCubit::forwardMessage in the application.
    using Forward = std::function<QCoro::Task<void>(std::int64_t, std::vector<std::int64_t>)>;

    ForwardPicker(std::vector<GetChatItem> conversations, GetChatMessagesItem message, Forward forward,
                  std::function<void()> close, std::function<void(std::size_t)> forwarded,
                  QWidget* parent = nullptr);
    ~ForwardPicker() override;

    const std::vector<std::int64_t>& selection() const { return selection_; }
    QString query() const { return query_; }
    bool sending() const { return sending_; }
    void toggle(std::int64_t conversationId);
    // The names of the listed conversations, in order.
    QStringList listedNames() const;
    QLineEdit* searchField() const { return search_; }
    QPushButton* sendButton() const { return send_; }
    QString emptyText() const;
    QString failureText() const;
    QStringList chipNames() const;

    // The send button's action; the view's lifetime bounds it.
    QCoro::Task<void> send();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void build();
    QWidget* buildHeader();
    void rebuildList();
    void rebuildChips();
    void updateSendButton();
    QString nameOf(std::int64_t conversationId) const;

    std::vector<GetChatItem> conversations_;
    GetChatMessagesItem message_;
    Forward forward_;
    std::function<void()> close_;
    std::function<void(std::size_t)> forwarded_;
    std::vector<std::int64_t> selection_;
    QString query_;
    bool sending_ = false;
    QLineEdit* search_ = nullptr;
    QToolButton* clear_ = nullptr;
    QWidget* chips_ = nullptr;
    QHBoxLayout* chipRow_ = nullptr;
    QPropertyAnimation* chipsAnimation_ = nullptr;
    QWidget* listHost_ = nullptr;
    QVBoxLayout* list_ = nullptr;
    QLabel* empty_ = nullptr;
    QLabel* failure_ = nullptr;
    QWidget* sendArea_ = nullptr;
    QPushButton* send_ = nullptr;
    platform::async::Lifetime lifetime_;  // last
};

}  // namespace tandrell::chat::screens
