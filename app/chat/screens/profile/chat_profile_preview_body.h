#pragma once

#include "core/models/get_chat_item.h"

#include <QWidget>

class QLabel;
class QToolButton;

namespace tandrell::shell {
struct AppTheme;
}

namespace tandrell::chat::screens {

// The profile card: the large avatar (full screen on a tap when there is a picture), the title, the kind
// line, when it started, muted and pinned, and a group's participants. It only shows the conversation.
class ChatProfilePreviewBody : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 380;
    static constexpr int kAvatarDiameter = 112;

    ChatProfilePreviewBody(core::models::GetChatItem conversation, QString title,
                           const shell::AppTheme& theme, QWidget* parent = nullptr);

    QToolButton* closeButton() const { return close_; }
    QWidget* largeAvatar() const { return avatar_; }
    QLabel* kindLine() const { return kind_; }
    // The meta rows' labels and values, top to bottom.
    std::vector<std::pair<QString, QString>> metaRows() const;
    // The participants section, none when it is not shown.
    QWidget* participantsSection() const { return participants_; }

Q_SIGNALS:
    void closeRequested();
    // The large avatar was tapped while it shows a picture: the full-screen view opens.
    void pictureTapped(const QString& pictureUrl);

private:
    void addMeta(const char* icon, const QString& label, const QString& value, const shell::AppTheme& theme);
    void addParticipants(const shell::AppTheme& theme);

    core::models::GetChatItem conversation_;
    QString title_;
    QString pictureUrl_;
    QToolButton* close_;
    QWidget* avatar_;
    QLabel* kind_;
    QWidget* meta_;
    QWidget* participants_ = nullptr;
};

}  // namespace tandrell::chat::screens
