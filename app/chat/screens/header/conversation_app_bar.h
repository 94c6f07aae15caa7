#pragma once

#include "chat/engine/chat_state.h"

#include <QWidget>

#include <optional>

class QLabel;
class QToolButton;

namespace platform::ui {
class CircularSpinner;
}
namespace tandrell::shell {
class AvatarCircle;
}

namespace tandrell::chat::screens {

// The header's avatar: the conversation's picture, or the account icon in the title's colour on the header's
// ground.
class HeaderAvatar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDiameter = 36;

    explicit HeaderAvatar(QWidget* parent = nullptr);

    void setConversation(const QString& pictureUrl, const QString& title, QColor ground);
    QString pictureUrl() const { return url_; }
    QColor iconColor() const { return iconColor_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString url_;
    QColor iconColor_;
    QColor ground_;
    shell::AvatarCircle* picture_ = nullptr;
};

// The header's normal form: close, the avatar with title and presence line (a spinner while the
// conversation loads), search and, for groups, the participants.
class ConversationAppBar : public QWidget {
    Q_OBJECT
public:
    explicit ConversationAppBar(QWidget* parent = nullptr);

    // `presence` is the engine's activity line for the signed-in client.
    void render(const ChatState& state, const QString& title, const QString& presence);

    QToolButton* closeButton() const { return close_; }
    QToolButton* searchButton() const { return search_; }
    QToolButton* groupButton() const { return group_; }
    QWidget* titleArea() const { return titleArea_; }
    HeaderAvatar* avatar() const { return avatar_; }
    QLabel* titleLabel() const { return title_; }
    QLabel* presenceLabel() const { return presence_; }
    platform::ui::CircularSpinner* spinner() const { return spinner_; }

Q_SIGNALS:
    void closeRequested();
    void titleTapped();
    void searchRequested();
    void participantsRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void retranslate();
    void elideTitle();

    QToolButton* close_;
    QWidget* titleArea_;
    HeaderAvatar* avatar_;
    QLabel* title_;
    QLabel* presence_;
    platform::ui::CircularSpinner* spinner_;
    QToolButton* search_;
    QToolButton* group_;
    QString fullTitle_;
    std::optional<QColor> styledFor_;  // the colour the buttons, icons and labels were last styled in
};

}  // namespace tandrell::chat::screens
