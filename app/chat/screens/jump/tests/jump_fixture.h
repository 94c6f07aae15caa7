#pragma once

#include "chat/engine/tests/chat_fixture.h"
#include "chat/screens/conversation/thread_scroller.h"
#include "chat/screens/jump/message_id.h"
#include "chat/screens/jump/message_jump.h"

#include <QtCore/QDateTime>

#include <memory>
#include <string>
#include <vector>

namespace tandrell::chat::screens::testkit {

using namespace tandrell::chat::testkit;

// The thread's side of a jump without widgets: asks the chat engine for each older page as the conversation
// view does, and records what it was asked to show.
class PagingScroller : public ThreadScroller {
public:
    explicit PagingScroller(ChatCubit& chat) : chat_(chat) {}

    bool isLoaded(std::int64_t id) const override {
        return findMessageByIntId(chat_.state(), id).has_value();
    }
    QCoro::Task<bool> loadOlderPage() override {
        ChatCubit* chat = &chat_;  // the scroller may be gone when the page arrives; the engine is not
        QCoro::Task<void> loading = chat->loadMessages();
        co_await loading;
        co_return !chat->state().previousFetchMessages.empty();
    }
    void scrollToMessage(std::int64_t id) override { scrolled.push_back(id); }
    void flashMessage(std::int64_t id) override { flashed.push_back(id); }

    std::vector<std::int64_t> scrolled;
    std::vector<std::int64_t> flashed;

private:
    ChatCubit& chat_;
};

// The chat engine against the API double with a long history in one conversation.
class JumpFixture : public ChatFixture {
protected:
    static JumpOptions quick() {
        JumpOptions options;
        options.pagePause = 1ms;
        options.frameWait = 1ms;
        options.scrollDuration = 1ms;
        options.highlight = 50ms;
        return options;
    }

    // `count` messages one minute apart, oldest first; every `hitEvery`th one says "needle".
    int history(int count, const QString& name = QStringLiteral("Help"), int hitEvery = 0) {
        const int id = conversation(name);
        std::vector<int>& made = messages[id];
        const QDateTime start(QDate(2020, 1, 2), QTime(8, 0), Qt::UTC);
        for (int i = 0; i < count; ++i) {
            const bool hit = hitEvery > 0 && i % hitEvery == 0;
            const std::string content = (hit ? "needle " : "hay ") + std::to_string(i);
            const QString at = start.addSecs(60 * i).toString(Qt::ISODateWithMs);
            made.push_back(store()
                               .addMessage(id, Json{{"content", content},
                                                    {"createdAt", at.toStdString()},
                                                    {"senderAgentId", kAgent},
                                                    {"messageType", "text"}})
                               .id);
        }
        return id;
    }

    // Signs in, opens the conversation and loads its newest page, as the view does when it opens.
    void openNewest(int conversationId) {
        if (!chat) {
            signIn();
        }
        open(conversationId);
        run(chat->loadMessages());
        scroller = std::make_unique<PagingScroller>(*chat);
        jump = std::make_unique<MessageJump>(*chat, *scroller, quick());
    }

    std::size_t pageRequests() const { return count("/getChatMessages"); }

    std::map<int, std::vector<int>> messages;  // by conversation, oldest first
    std::unique_ptr<PagingScroller> scroller;
    std::unique_ptr<MessageJump> jump;
};

}  // namespace tandrell::chat::screens::testkit
