// The open conversation as the chats page shows it (header, thread, message actions) over the real chat
// engine and the API double, 400 messages in one conversation, in a 1280 x 800 window, at the real pace of
// the jump (50 ms between pages, 350 ms of scrolling). Printed: from a tap on a reply quote to the painted
// highlight of the quoted message ten pages up; from the last key typed into the search to its painted
// counter, and from Enter to the next hit (a page older than those loaded) in view and painted; the frame
// time of a pointer sweep down the thread with the hover bar following (median, p95, max); from a
// right-click on a row to the painted menu.

#include "bench/chat_screens/screen_bench.h"
#include "bench/chat_screens/frame_stats.h"

#include "bench/chat/conversation_window.h"
#include "bench/chat/signed_in_client.h"
#include "chat/engine/chat_cubit.h"
#include "chat/screens/conversation/thread_view.h"
#include "chat/screens/conversation_screen.h"
#include "chat/screens/header/adaptive_app_bar.h"
#include "chat/screens/header/conversation_app_bar.h"
#include "chat/screens/header/search_app_bar.h"
#include "platform/ui/anchored_menu.h"
#include "platform/ui/frame_hooks.h"

#include <QtCore/QDateTime>
#include <QtCore/QElapsedTimer>
#include <QtGui/QContextMenuEvent>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QToolButton>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

using namespace tandrell;
using namespace std::chrono_literals;
using Json = core::models::Json;

constexpr int kHistory = 400;
constexpr int kAgent = 900;
constexpr int kQuoted = 80;    // the tenth older page brings it (30 a page, the newest 30 shown first)
constexpr int kFarHit = 40;    // the second hit, newest first: a page older than the quote's jump loads
constexpr int kNearHit = 395;  // the first hit, on the newest page
constexpr auto kDeadline = 2min;
constexpr auto kFrame = 16ms;

double ms(qint64 nanoseconds) {
    return double(nanoseconds) / 1e6;
}

// Oldest first; the newest quotes message kQuoted. Returns the ids in that order.
std::vector<int> seed(testkit::ApiStore& store, int conversation) {
    std::vector<int> ids;
    const QDateTime start(QDate(2020, 1, 2), QTime(8, 0), Qt::UTC);
    for (int i = 0; i < kHistory; ++i) {
        const bool hit = i == kFarHit || i == kNearHit;
        Json json{{"content", (hit ? "needle " : "hay ") + std::to_string(i)},
                  {"createdAt", start.addSecs(60 * i).toString(Qt::ISODateWithMs).toStdString()},
                  {"senderAgentId", kAgent},
                  {"senderUserName", "Dana Agent"},
                  {"messageType", "text"}};
        if (i == kHistory - 1) {
            json["replyToMessageId"] = ids[kQuoted];
            json["replyToSenderUserName"] = "Dana Agent";
            json["replyToMessageContent"] = "hay " + std::to_string(kQuoted);
            json["replyToMessageType"] = "text";
        }
        ids.push_back(store.addMessage(conversation, json).id);
    }
    return ids;
}

// Runs the event loop until `widget`'s window has painted a frame after now.
void nextFrame(QWidget* widget) {
    bool painted = false;
    platform::ui::FrameHooks::afterNextFrame(widget, [&] { painted = true; });
    widget->update();
    testkit::waitUntil([&] { return painted; }, kDeadline);
}

// The key of a message's row (as the thread names a server id).
QString keyOf(int id) {
    chat::GetChatMessagesItem message;
    message.id = Json(id);
    return chat::screens::threadRowKey(message);
}

// The row of a message in the viewport, none when it is not in the thread.
QRect rowRect(chat::screens::ThreadView& thread, int id) {
    const int row = thread.threadModel().rowOf(keyOf(id));
    return row < 0 ? QRect() : thread.visualRect(thread.threadModel().index(row));
}

// Waits until the message is highlighted and fully in view, then for the frame that shows it.
void untilShownFlashed(chat::screens::ThreadView& thread, int id) {
    testkit::waitUntil(
        [&] {
            return thread.viewState(keyOf(id)).jumpHighlighted &&
                   thread.viewport()->rect().contains(rowRect(thread, id));
        },
        kDeadline);
    nextFrame(thread.viewport());
}

// The rest of a frame's time, events running, so the thread's motions move as they would on screen.
void restOfFrame(const QElapsedTimer& frame) {
    while (frame.elapsed() < kFrame.count()) QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
}

void quoteTap(chat::screens::ThreadView& thread, int quoting, int quoted) {
    const int row = thread.threadModel().rowOf(keyOf(quoting));
    const auto& model = thread.threadModel();
    if (row < 0) {
        std::printf("quote tap: the quoting message is not in the thread\n");
        return;
    }
    const chat::screens::BubbleLayout* layout = thread.layouts().layout(
        model.row(row), model.state(), thread.viewState(model.row(row).key), thread.width());
    const QPoint at = rowRect(thread, quoting).topLeft() +
                      (layout->origin + layout->scale * layout->quote.center()).toPoint();
    QElapsedTimer clock;
    clock.start();
    QTest::mouseClick(thread.viewport(), Qt::LeftButton, {}, at);
    untilShownFlashed(thread, quoted);
    std::printf("quote tap to painted highlight, ten pages up %8.1f ms (%d rows loaded)\n",
                ms(clock.nsecsElapsed()), model.rowCount());
}

void search(chat::screens::ConversationScreen& screen, chat::screens::ThreadView& thread, int farHit) {
    auto* header = screen.findChild<chat::screens::AdaptiveAppBar*>();
    QTest::mouseClick(header->normalBar()->searchButton(), Qt::LeftButton);
    testkit::waitUntil([&] { return header->searchShown(); }, kDeadline);
    chat::screens::SearchAppBar* bar = header->searchBar();
    QTest::keyClicks(bar->field(), QStringLiteral("needle"));
    QElapsedTimer clock;
    clock.start();
    testkit::waitUntil([&] { return bar->counter()->isVisible() && !bar->counter()->text().isEmpty(); },
                       kDeadline);
    nextFrame(bar->counter());
    std::printf("search last key to painted counter %8.1f ms (\"%s\", the 350 ms pause included)\n",
                ms(clock.nsecsElapsed()), qPrintable(bar->counter()->text()));
    clock.restart();
    QTest::keyClick(bar->field(), Qt::Key_Return);
    untilShownFlashed(thread, farHit);
    std::printf(
        "search Enter to next hit in view, painted %8.1f ms (\"%s\", one page older loaded: %d rows)\n",
        ms(clock.nsecsElapsed()), qPrintable(bar->counter()->text()), thread.threadModel().rowCount());
    QTest::mouseClick(bar->backButton(), Qt::LeftButton);
    testkit::waitUntil([&] { return !header->searchShown(); }, kDeadline);
}

// Down the visible rows and back up, 6 px a frame, the pointer's move handled and the frame painted.
void pointerSweep(chat::screens::ThreadView& thread) {
    QWidget* viewport = thread.viewport();
    std::vector<double> frames;
    QElapsedTimer frame;
    const int x = viewport->width() / 3;
    for (int pass = 0; pass < 2; ++pass) {
        for (int step = 0; step * 6 < viewport->height(); ++step) {
            const int y = pass == 0 ? step * 6 : viewport->height() - 1 - step * 6;
            frame.start();
            const QPoint at(x, y);
            QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(viewport->mapToGlobal(at)), Qt::NoButton,
                             Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(viewport, &move);
            viewport->repaint();
            frames.push_back(ms(frame.nsecsElapsed()));
            restOfFrame(frame);
        }
    }
    printFrames("pointer sweep frame", frames);
}

void rightClickToMenu(chat::screens::ThreadView& thread) {
    QWidget* viewport = thread.viewport();
    std::vector<double> times;
    for (int i = 0; i < 20; ++i) {
        const QPoint at(viewport->width() / 3, viewport->height() / 2 + (i % 5) * 20);
        QElapsedTimer clock;
        clock.start();
        QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
        QCoreApplication::sendEvent(viewport, &menuEvent);
        platform::ui::AnchoredMenu* menu = nullptr;
        testkit::waitUntil([&] { return (menu = platform::ui::AnchoredMenu::current(viewport)) != nullptr; },
                           kDeadline);
        nextFrame(menu);
        times.push_back(ms(clock.nsecsElapsed()));
        menu->close();
        testkit::waitUntil([&] { return platform::ui::AnchoredMenu::current(viewport) == nullptr; },
                           kDeadline);
    }
    printFrames("right-click to painted menu", times);
}

}  // namespace

void benchConversationScreen() {
    bench::SignedInClient stack;
    auto& store = stack.server.store();
    const int conversation = store.addConversation(QStringLiteral("Help"), {stack.account}, {kAgent});
    const std::vector<int> ids = seed(store, conversation);
    stack.signIn();
    chat::ChatCubit chat(*stack.auth, stack.repository, stack.logger);
    testkit::waitFor(chat.updateConversation(conversation), kDeadline);
    chat.selectConversation(chat.state().conversations.at(conversation));

    bench::ConversationWindow shown(chat, *stack.auth);
    chat::screens::ThreadView& thread = shown.thread();
    testkit::waitUntil([&] { return thread.threadModel().rowCount() >= 30; }, kDeadline);
    nextFrame(thread.viewport());

    quoteTap(thread, ids.back(), ids[kQuoted]);
    thread.scrollToBottom(false);
    nextFrame(thread.viewport());
    search(*shown.screen, thread, ids[kFarHit]);
    thread.scrollToBottom(false);
    nextFrame(thread.viewport());
    pointerSweep(thread);
    rightClickToMenu(thread);
}
