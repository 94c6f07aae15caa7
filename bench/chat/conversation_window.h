#pragma once

#include "accounts/auth_cubit.h"
#include "chat/engine/chat_cubit.h"
#include "chat/screens/conversation/conversation_view.h"
#include "chat/screens/conversation/thread_view.h"
#include "chat/screens/conversation_screen.h"
#include "shell/theme/app_colors_context.h"

#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/QWidget>

namespace tandrell::bench {

// The open conversation as the chats page shows it (header, thread, message actions), alone in a shown
// 1280 x 800 window in the light theme, for the chat benchmarks.
struct ConversationWindow {
    QWidget window;
    chat::screens::ConversationScreen* screen = nullptr;

    ConversationWindow(chat::ChatCubit& chat, accounts::AuthCubit& auth) {
        shell::AppColorsContext::install(&window, shell::lightTheme());
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        screen = new chat::screens::ConversationScreen(chat, auth, nullptr, &window);
        layout->addWidget(screen);
        window.resize(1280, 800);
        window.show();
    }
    chat::screens::ThreadView& thread() const { return *screen->view()->thread(); }
};

}  // namespace tandrell::bench
