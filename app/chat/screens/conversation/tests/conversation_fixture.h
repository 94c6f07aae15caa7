#pragma once

#include "chat/engine/tests/chat_fixture.h"
#include "chat/screens/conversation/conversation_view.h"
#include "chat/screens/conversation/thread_view.h"
#include "chat/screens/conversation_screen.h"

#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QScrollBar>

#include <memory>

namespace tandrell::chat::screens::testkit {

using namespace tandrell::chat::testkit;

// The conversation view over the real chat engine, the API double and the real-time double.
class ConversationFixture : public ChatFixture {
protected:
    void TearDown() override {
        screen.reset();
        view.reset();
        if (chat) {
            // Requests the view started end before the engine goes.
            server.releaseHeld(QStringLiteral("/getChatMessages"));
            waitUntil([&] { return count("/getChatInfo") >= count("/markMessagesAsRead"); });
            run(chat->close());
        }
        ChatFixture::TearDown();
    }

    static ConversationViewOptions fast() {
        ConversationViewOptions options;
        options.markReadDelay = 100ms;
        options.suppressAutoScrollFor = 100ms;
        return options;
    }

    // A signed-in client with one conversation of `messages` agent messages, a minute apart, opened.
    int openConversation(int messages, const char* name = "Billing") {
        const int id = conversation(QString::fromLatin1(name));
        for (int i = 0; i < messages; ++i) message(id, i % 60, "line " + std::to_string(i));
        if (!chat)
            signIn();
        run(chat->activateConversations(true));
        EXPECT_TRUE(waitUntil([&] { return connected() && subscribed(id); }));
        open(id);
        return id;
    }

    // Shows the view and waits until its first page is in and laid out.
    ThreadView& show(int height = 420, std::size_t expected = 1) {
        view = std::make_unique<ConversationView>(*chat, *cubit, fast());
        view->resize(520, height);
        view->show();
        return firstPage(expected);
    }

    // The whole screen (header, search, jumps, message actions, attachments) over the open conversation,
    // shown until its first page is in and laid out.
    ThreadView& showScreen(QSize size = {640, 560}, std::size_t expected = 1) {
        screen = std::make_unique<ConversationScreen>(*chat, *cubit, nullptr);
        screen->resize(size);
        screen->show();
        return firstPage(expected);
    }
    // Waits until the shown thread's first page is in and laid out.
    ThreadView& firstPage(std::size_t expected) {
        EXPECT_TRUE(waitUntil([&] {
            return chat->state().selectedConversationMessages.size() >= expected &&
                   !chat->state().loadingMessages && thread().threadModel().rowCount() >= int(expected);
        }));
        settle();
        return thread();
    }

    // Runs until the thread's layout has settled after what was just done.
    void settle() {
        QSignalSpy settled(&thread(), &ThreadView::settled);
        thread().scheduleLayout();
        EXPECT_TRUE(settled.wait(int(std::chrono::milliseconds(tandrell::testkit::kWaitDeadline).count())));
    }

    ConversationView& shown() { return screen ? *screen->view() : *view; }
    ThreadView& thread() { return *shown().thread(); }
    QScrollBar& bar() { return *thread().verticalScrollBar(); }
    QString keyOf(int messageId) { return QStringLiteral("m") + QString::number(messageId); }
    int rowOf(int messageId) { return thread().threadModel().rowOf(keyOf(messageId)); }
    QRect rectOf(const QString& key) {
        return thread().visualRect(thread().threadModel().index(thread().threadModel().rowOf(key)));
    }
    // The key of the lowest row that shows.
    QString lowestVisibleKey() {
        const QModelIndex index = thread().indexAt(QPoint(10, thread().viewport()->height() - 1));
        return index.isValid() ? thread().threadModel().row(index.row()).key : QString();
    }

    std::unique_ptr<ConversationView> view;
    std::unique_ptr<ConversationScreen> screen;
};

}  // namespace tandrell::chat::screens::testkit
