#pragma once

#include <QtWidgets/QStyledItemDelegate>

#include <functional>

namespace tandrell::shell {
class AppColorsExtension;
}

namespace tandrell::chat::screens {

class ChatListModel;
struct ChatListRow;

inline constexpr int kChatListRowHeight = 72;

// Paints the rows of the chats pane: avatar, name with the pin and mute marks, age, delivery mark, preview
// or "Typing…", unread badge. Nothing here is a widget; the avatar's picture comes from `avatar` (a null
// image: not loaded yet, the letter is drawn).
class ChatListDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using AvatarSource = std::function<QImage(const QString& url, int diameter)>;

    ChatListDelegate(const ChatListModel& model, AvatarSource avatar, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    void paintRow(QPainter& painter, const QStyleOptionViewItem& option, const ChatListRow& row) const;

    const ChatListModel& model_;
    AvatarSource avatar_;
};

}  // namespace tandrell::chat::screens
