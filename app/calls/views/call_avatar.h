#pragma once

#include "calls/app_call_data.h"
#include "platform/state/subscription.h"

#include <QtWidgets/QWidget>

#include <optional>

namespace platform::ui {
class NetworkImage;
}  // namespace platform::ui

namespace tandrell::chat {
class ChatCubit;
}  // namespace tandrell::chat

namespace tandrell::calls {

// The picture of the call's conversation (the first whose id is the record's conversation id as a number),
// when it has a non-empty one; none otherwise.
std::optional<QString> callPictureUrl(const AppCallData& call, const chat::ChatCubit* chat);
// The name whose colour paints the placeholder: the caller name, else the client name, else "caller"
// translated, untrimmed.
QString callAvatarColorName(const AppCallData& call, const QWidget* context);

// The caller's round picture: the conversation's picture through the image cache, else an account icon in the
// caller's colour; on the call page's colour. Follows the chat engine's states.
class CallAvatar : public QWidget {
    Q_OBJECT
public:
    CallAvatar(AppCallData call, int radius, chat::ChatCubit* chat, QWidget* parent = nullptr);

    QString pictureUrl() const { return url_; }
    QColor placeholderColor() const;
    QSize sizeHint() const override { return {2 * radius_, 2 * radius_}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();

    AppCallData call_;
    int radius_;
    chat::ChatCubit* chat_;
    QString url_;
    platform::ui::NetworkImage* image_ = nullptr;
    platform::state::Subscription chatStates_;
};

}  // namespace tandrell::calls
