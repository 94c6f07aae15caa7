#pragma once

#include "chat/engine/chat_state.h"
#include "core/util/date_time.h"
#include "platform/async/lifetime.h"
#include "platform/state/subscription.h"

#include <QCoro/QCoroTask>
#include <QtCore/QUrl>
#include <QtGui/QImage>
#include <QtWidgets/QWidget>

#include <functional>
#include <optional>
#include <set>

class QLabel;
class QListView;
class QStackedWidget;

namespace tandrell::accounts {
class AuthCubit;
}

namespace tandrell::chat {
class ChatCubit;
}

namespace tandrell::chat::screens {

class ChatListDelegate;
class ChatListHeader;
class ChatListModel;

// More pages are asked for once the list is scrolled to within this distance of its end.
inline constexpr int kLoadMoreDistance = 200;
// Frames on which a list whose size is not known yet is checked again.
inline constexpr int kUnscrollableRetries = 3;
// A change rewrites only the rows it touches; the whole list is worked out again once this long has passed
// since it was last, so that the other rows' times stay current.
inline constexpr std::int64_t kWholeListRefreshMicros = 60'000'000;

// The left column of the chats page: the header with its filter above the conversations, pinned first and
// newest first. It starts the conversation loading after its first frame, asks for further pages near the
// end of the list and while the list is too short to scroll, selects a conversation on a click and pins or
// mutes it from its right-click menu. It keeps only its filter and its scroll position; everything else is
// the chat engine's state.
class ChatListPane : public QWidget {
    Q_OBJECT
public:
    using Clock = std::function<core::DateTime()>;

    ChatListPane(ChatCubit& chat, accounts::AuthCubit* auth, Clock now = {}, QWidget* parent = nullptr);
    ~ChatListPane() override;

    QListView* list() const { return list_; }
    ChatListModel& model() const { return *model_; }
    ChatListHeader* header() const { return header_; }
    QString query() const { return query_; }
    // Which of the list's faces shows: "loading", "empty", "emptySearch" or "list".
    QString face() const;

    void openSearch();
    void closeSearch();
    // The right-click menu of a row at a global point.
    void showContextMenu(std::int64_t conversationId, QPoint globalPoint);

Q_SIGNALS:
    // The list was built from a new state (the rows are current).
    void listBuilt();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QWidget* buildEmptySearch();
    void applyColors();
    void retranslate();
    void onState(const ChatState& state);
    void rebuild();
    bool placeChangedRows(const ChatState& before, const ChatState& next);
    void afterRowsChanged();
    void setFilter(const QString& text);
    void onScroll();
    bool scrollMetricsReady() const;
    void loadMoreIfNotScrollable();
    void loadMoreIfNotScrollableAfterFrame(int attempt);
    void select(const QModelIndex& index);
    void syncLoaderRow();
    QImage avatar(const QString& url, int diameter);
    QCoro::Task<void> loadAvatar(QUrl url, QSize size);

    ChatCubit& chat_;
    accounts::AuthCubit* auth_;
    Clock now_;
    QString query_;
    bool searching_ = false;
    std::optional<ChatState> shown_;  // the state the list was last built from
    core::DateTime builtWholeAt_;     // when every row was last worked out
    ChatListHeader* header_ = nullptr;
    QStackedWidget* faces_ = nullptr;
    QListView* list_ = nullptr;
    ChatListModel* model_ = nullptr;
    ChatListDelegate* delegate_ = nullptr;
    QLabel* emptyText_ = nullptr;
    QLabel* emptySearchText_ = nullptr;
    QWidget* clearSearch_ = nullptr;
    std::set<QString> requestedAvatars_;
    platform::state::Subscription changes_;
    platform::async::Lifetime lifetime_;
};

}  // namespace tandrell::chat::screens
