#pragma once

#include "chat/screens/bubble/bubble_layout.h"
#include "shell/theme/app_theme.h"

#include <QtGui/QTextLayout>
#include <QtWidgets/QApplication>

namespace tandrell::chat::screens::testing {

inline constexpr std::int64_t kMe = 7;

inline core::DateTime localTime(int year, int month, int day, int hour, int minute) {
    return *core::DateTime::fromCivil({year, month, day, hour, minute, 0, 0}, false);
}

inline GetChatMessagesItem textMessage(std::int64_t id, std::string content, bool own = false) {
    GetChatMessagesItem m;
    m.id = core::models::Json(id);
    m.content = std::move(content);
    m.messageType = "text";
    m.createdAt = localTime(2024, 5, 10, 9, 5);
    if (own) m.senderClientId = kMe;
    else m.senderUserName = "Dana Agent";
    return m;
}

inline core::models::GetChatMessagesItemMedia media(std::string type, std::string name = "file.bin") {
    core::models::GetChatMessagesItemMedia m;
    m.type = std::move(type);
    m.name = std::move(name);
    m.url = "http://127.0.0.1:1/files/" + m.name;
    return m;
}

// One frame's facts: light or dark, left-to-right or not, a window of `window` px.
inline BubbleEnvironment environment(bool dark = false, double window = 1280, bool rtl = false) {
    BubbleEnvironment env;
    env.scheme = dark ? &shell::darkColorScheme() : &shell::lightColorScheme();
    env.palette = dark ? &shell::appColorExtension() : &shell::lightAppColorExtension();
    env.font = QApplication::font();
    env.locale = QLocale(QLocale::English, QLocale::UnitedStates);
    env.direction = rtl ? Qt::RightToLeft : Qt::LeftToRight;
    env.windowWidth = window;
    env.clientId = kMe;
    env.now = localTime(2024, 5, 10, 12, 0);
    return env;
}

inline ChatState stateWith(std::vector<GetChatMessagesItem> messages, bool group = false) {
    ChatState state;
    GetChatItem conversation;
    conversation.id = 1;
    conversation.isGroup = group;
    state.selectedConversation = conversation;
    state.selectedConversationMessages = std::move(messages);
    return state;
}

}  // namespace tandrell::chat::screens::testing
