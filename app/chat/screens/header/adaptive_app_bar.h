#pragma once

#include "chat/engine/chat_state.h"
#include "platform/state/subscription.h"

#include <QWidget>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

class QProgressBar;
class QStackedLayout;

namespace tandrell::chat {
class ChatCubit;
}

namespace tandrell::chat::screens {

class ConversationAppBar;
class MessageJump;
class SearchAppBar;

using namespace std::chrono_literals;

struct AppBarOptions {
    // Typing searches this long after the last change.
    std::chrono::milliseconds searchDebounce = 350ms;
};

// The conversation's header, following the chat engine: the search form while its search mode is on, else
// the normal form; under either a thin bar while older messages load. Rebuilt on every published state.
class AdaptiveAppBar : public QWidget {
    Q_OBJECT
public:
    // `clientId` gives the signed-in client's id, 0 when none.
    AdaptiveAppBar(ChatCubit& chat, std::function<std::int64_t()> clientId, AppBarOptions options = {},
                   QWidget* parent = nullptr);

    // Shows the current search hit whenever it changes (new results, a step) and on every step; without
    // one the thread does not move.
    void setJump(MessageJump* jump) { jump_ = jump; }

    ConversationAppBar* normalBar() const { return normal_; }
    SearchAppBar* searchBar() const { return search_; }
    QProgressBar* loadingBar() const { return loading_; }
    bool searchShown() const;

Q_SIGNALS:
    // The search opened or closed: the thread keeps still for a moment (the conversation view's
    // suppressAutoScrollBriefly).
    void searchToggled();

protected:
    void changeEvent(QEvent* event) override;

private:
    void render(const ChatState& state);
    void openSearch();
    void closeSearch();
    void step(bool next);
    void followCurrentHit(const ChatState& state);
    void jumpToCurrentHit();
    void openProfilePreview();
    void openParticipants();

    ChatCubit& chat_;
    std::function<std::int64_t()> clientId_;
    MessageJump* jump_ = nullptr;
    QStackedLayout* forms_;
    ConversationAppBar* normal_;
    SearchAppBar* search_;
    QProgressBar* loading_;
    std::optional<std::int64_t> followedHit_;  // the current hit the thread was last brought to
    platform::state::Subscription listener_;
};

}  // namespace tandrell::chat::screens
