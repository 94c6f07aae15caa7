#pragma once

#include "chat/engine/chat_state.h"
#include "platform/ui/router.h"

#include <QWidget>

#include <vector>

class QLabel;
class QToolButton;

namespace tandrell::shell {
struct AppTheme;
}

namespace tandrell::chat::screens {

// "N Participants" (the English literal of the header).
QString participantsTitle(std::size_t count);

// The group's participants, clients first: a letter avatar, the name and the kind per row.
class ParticipantsDialog : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 360;

    ParticipantsDialog(std::vector<UserPresenceInfo> participants, platform::ui::DialogHandle handle,
                       const shell::AppTheme& theme, QWidget* parent = nullptr);

    QLabel* heading() const { return heading_; }
    QToolButton* closeButton() const { return close_; }
    // Shows the dialog on the router of `context`; completes when it closes. Nothing without a router.
    static QCoro::Task<void> show(QWidget* context, std::vector<UserPresenceInfo> participants);

private:
    QLabel* heading_;
    QToolButton* close_;
    std::vector<UserPresenceInfo> participants_;
    platform::ui::DialogHandle handle_;
};

}  // namespace tandrell::chat::screens
