#pragma once

#include <QtWidgets/QWidget>

#include <cstdint>

class QAction;
class QLabel;
class QLineEdit;
class QToolButton;

namespace tandrell::chat::screens {

// The top of the chats pane: the "chats" title, the total unread badge, the search toggle and, while
// searching, the filter field. It holds no filter of its own: it reports each edit.
class ChatListHeader : public QWidget {
    Q_OBJECT
public:
    explicit ChatListHeader(QWidget* parent = nullptr);

    void setSearching(bool searching);
    bool searching() const { return searching_; }
    // Hidden for 0; "999+" above 999.
    void setUnreadCount(std::int64_t count);
    void clearFilter();

    QLineEdit* filterField() const { return field_; }
    QToolButton* searchToggle() const { return toggle_; }
    QLabel* unreadBadge() const { return badge_; }

Q_SIGNALS:
    void openSearchRequested();
    void closeSearchRequested();
    void filterChanged(const QString& text);

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void retranslate();
    void applyColors();

    QLabel* title_ = nullptr;
    QLabel* badge_ = nullptr;
    QToolButton* toggle_ = nullptr;
    QWidget* fieldRow_ = nullptr;
    QLineEdit* field_ = nullptr;
    QAction* leadIcon_ = nullptr;
    bool searching_ = false;
};

}  // namespace tandrell::chat::screens
