// First the conversation screen's wheel frames, memory and idle cost timed at the X server beside a bare
// list (thread_frames_bench.cpp; given "frames [rounds]", that part alone), and the whole program's chats
// pane frames while its pages arrive and its memory with 1,000 conversations (program_pane_bench.cpp;
// given "program-pane [rounds] [--program PATH]...", that part alone, beside other builds of the host). Then
// the thread view alone at scale: a conversation of 10,000 messages is seeded in bulk at the API double and
// read back as the server serves it; the view shows it in a 1280 x 800 window, without what the screen
// attaches. Printed: the first layout, the frame time of scrolling (median, p95, max; painted in place, not
// timed at the server), the relayout after a prepended page of 30, the relayout after a resize (new width,
// then back to a known one), and the view's resident memory at rest. Then the chats pane with 1,000
// conversations (pane_bench.cpp), and the open conversation's jumps, search, hover bar and menu
// (screen_bench.cpp), and the longest UI-thread stall while other people's worst input opens
// (outside_input_bench.cpp; given "outside-input", that part alone).

#include "bench/chat_screens/frame_stats.h"
#include "bench/chat_screens/outside_input_bench.h"
#include "bench/chat_screens/pane_bench.h"
#include "bench/chat_screens/program_pane_bench.h"
#include "bench/chat_screens/screen_bench.h"
#include "bench/chat_screens/thread_frames_bench.h"
#include "bench/chat_screens/thread_seed.h"
#include "bench/support/resident_memory.h"
#include "chat/screens/conversation/thread_view.h"
#include "platform/ui/font_setup.h"
#include "shell/theme/app_colors_context.h"
#include "testing/api_server/api_server.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtWidgets/QApplication>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

using namespace tandrell;
using Json = core::models::Json;

constexpr int kMessages = 10'000;

std::vector<chat::GetChatMessagesItem> seededThread() {
    testkit::ApiServer server;
    auto& store = server.store();
    const int account = store.addAccount(QStringLiteral("ann@example.test"), QStringLiteral("Pass word 1"),
                                         QStringLiteral("Ann"));
    const int conversation =
        store.addConversation(QStringLiteral("Billing"), {account}, {bench::kThreadAgent});
    for (int i = 0; i < kMessages; ++i) store.addMessage(conversation, bench::threadMessageJson(i, account));
    std::vector<chat::GetChatMessagesItem> thread;
    for (const auto* message : store.messagesOf(conversation))
        thread.push_back(chat::GetChatMessagesItem::fromJson(message->json));
    std::reverse(thread.begin(), thread.end());  // oldest first
    return thread;
}

chat::ChatState stateOf(std::vector<chat::GetChatMessagesItem> messages) {
    chat::ChatState state;
    chat::GetChatItem conversation;
    conversation.id = 1;
    state.selectedConversation = conversation;
    state.selectedConversationMessages = std::move(messages);
    return state;
}

double ms(qint64 nanoseconds) {
    return double(nanoseconds) / 1e6;
}

// Runs the event loop until the thread has laid out what is pending.
void settle(chat::screens::ThreadView& thread) {
    bool settled = false;
    auto connection = QObject::connect(&thread, &chat::screens::ThreadView::settled, [&] { settled = true; });
    thread.scheduleLayout();
    while (!settled) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QObject::disconnect(connection);
}

// The thread view alone in a 1280 x 800 window (without what the conversation screen attaches).
chat::screens::ThreadView* shownThread(QWidget& window) {
    shell::AppColorsContext::install(&window, shell::lightTheme());
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* view = new chat::screens::ThreadView(&window);
    layout->addWidget(view);
    view->setImageSource([](const QUrl&, QSize) { return std::optional<QImage>(); });
    view->setEnvironment(chat::screens::ThreadView::environmentFor(view, 1));
    window.resize(1280, 800);
    window.show();
    QCoreApplication::processEvents();
    return view;
}

// The state applied, until the view has settled it and painted: what it costs the UI thread, in ms.
double applied(chat::screens::ThreadView& thread, const chat::ChatState& state) {
    QElapsedTimer clock;
    clock.start();
    bool settled = false;
    auto connection = QObject::connect(&thread, &chat::screens::ThreadView::settled, [&] { settled = true; });
    thread.apply(state);
    while (!settled) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QObject::disconnect(connection);
    thread.viewport()->repaint();
    return ms(clock.nsecsElapsed());
}

// What the states a long open thread gets cost the view, from the state to the rows settled and painted:
// an older page at the top up to 10,000 rows, then at 10,000 rows a message whose attachment changed (a
// file being fetched; no row's height changes) and a flag of the state alone.
void benchThreadStates() {
    constexpr int kPages = 60;
    constexpr int kPage = 30;
    const std::vector<chat::GetChatMessagesItem> all = seededThread();
    QWidget window;
    chat::screens::ThreadView& view = *shownThread(window);
    int first = kPages * kPage;  // the oldest rows not yet shown
    chat::ChatState state = stateOf({all.begin() + first, all.end()});
    applied(view, state);
    view.verticalScrollBar()->setValue(view.verticalScrollBar()->minimum() + 400);
    std::vector<double> pages;
    for (; first > 0; first -= kPage) {
        // As the engine adds a page: the rows kept share their messages with the state before.
        auto& messages = state.selectedConversationMessages;
        for (int i = first - 1; i >= first - kPage; --i)
            messages.insert(messages.begin(), all[std::size_t(i)]);
        pages.push_back(applied(view, state));
    }
    printFrames("an older page, 8,200 to 10,000 rows", pages);
    std::size_t withMedia = 0;
    for (std::size_t i = 0; i < all.size(); ++i)
        if (all[i].media && !all[i].media->empty())
            withMedia = i;
    std::vector<double> media, flags;
    for (int i = 0; i < kPages; ++i) {
        auto message = state.selectedConversationMessages[withMedia];
        (*message.media)[0].isLoadingDownloadedFilePath = !(*message.media)[0].isLoadingDownloadedFilePath;
        state.selectedConversationMessages.set(withMedia, message);
        media.push_back(applied(view, state));
        state.loadingMoreMessages = !state.loadingMoreMessages;
        flags.push_back(applied(view, state));
    }
    printFrames("an attachment's fetch, 10,000 rows", media);
    printFrames("a flag alone, 10,000 rows", flags);
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    platform::ui::FontSetup::install();
    if (isThreadFramesChild(argc, argv))
        return runThreadFramesChild(argv);
    // "thread-states": the view's cost of a long thread's states alone; "outside-input": that part alone;
    // "frames [rounds]": the wheel frames at the X server alone; "frames-loaded [rounds]": those at 10,000
    // rows alone, the road up to the top left out.
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.contains(QStringLiteral("thread-states"))) {
        benchThreadStates();
        return 0;
    }
    if (arguments.contains(QStringLiteral("outside-input"))) {
        benchOutsideInput();
        return 0;
    }
    const auto roundsAfter = [&](qsizetype at) {
        return at + 1 < arguments.size() ? std::max(1, arguments[at + 1].toInt()) : 1;
    };
    if (const qsizetype frames = arguments.indexOf(QStringLiteral("frames")); frames > 0) {
        benchThreadFrames(roundsAfter(frames));
        return 0;
    }
    if (const qsizetype loaded = arguments.indexOf(QStringLiteral("frames-loaded")); loaded > 0) {
        benchThreadFrames(roundsAfter(loaded), true);
        return 0;
    }
    if (const qsizetype pane = arguments.indexOf(QStringLiteral("program-pane")); pane > 0) {
        QStringList others;
        for (qsizetype at = arguments.indexOf(QStringLiteral("--program"));
             at > 0 && at + 1 < arguments.size(); at = arguments.indexOf(QStringLiteral("--program"), at + 2))
            others << arguments[at + 1];
        benchProgramPane(roundsAfter(pane), others);
        return 0;
    }
    benchThreadFrames(1);
    benchProgramPane(1);
    QElapsedTimer clock;

    clock.start();
    std::vector<chat::GetChatMessagesItem> thread = seededThread();
    std::printf("seeded and read back %zu messages in %.1f ms\n", thread.size(), ms(clock.nsecsElapsed()));

    QWidget window;
    chat::screens::ThreadView* view = shownThread(window);

    // The newest 30 first, as the thread opens; then all but the oldest page.
    const std::vector<chat::GetChatMessagesItem> all = thread;
    std::vector<chat::GetChatMessagesItem> newest(all.end() - 30, all.end());
    view->apply(stateOf(newest));
    settle(*view);
    std::vector<chat::GetChatMessagesItem> most(all.begin() + 30, all.end());
    clock.restart();
    view->apply(stateOf(most));
    settle(*view);
    std::printf("first layout of %5zu rows     %8.1f ms (%d rows laid out)\n", most.size(),
                ms(clock.nsecsElapsed()), view->layouts().takeLayoutCount());

    // Scrolling up from the bottom, 120 px a frame, each frame painted.
    std::vector<double> frames;
    QScrollBar* bar = view->verticalScrollBar();
    for (int step = 0; step < 400; ++step) {
        clock.restart();
        bar->setValue(bar->value() - 120);
        view->viewport()->repaint();
        frames.push_back(ms(clock.nsecsElapsed()));
    }
    printFrames("scroll frame", frames);
    std::printf("  (%d rows laid out while scrolling)\n", view->layouts().takeLayoutCount());

    // The oldest page arrives at the top.
    chat::ChatState withOldest = stateOf(all);
    clock.restart();
    view->apply(withOldest);
    const double diffed = ms(clock.nsecsElapsed());
    settle(*view);
    std::printf("  (keyed diff of the rows %.1f ms)\n", diffed);
    view->viewport()->repaint();
    std::printf("prepend of 30 relayout       %8.1f ms (%d rows laid out)\n", ms(clock.nsecsElapsed()),
                view->layouts().takeLayoutCount());

    for (const int width : {1000, 1280}) {
        clock.restart();
        window.resize(width, 800);
        QCoreApplication::processEvents();
        view->viewport()->repaint();
        std::printf("resize to %4d relayout       %8.1f ms (%d rows laid out)\n", width,
                    ms(clock.nsecsElapsed()), view->layouts().takeLayoutCount());
    }

    // At rest after the work above.
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    // The view alone: the screen's memory, with all it attaches, is among the frames' figures.
    std::printf("idle resident memory         %8.1f MiB (the thread view alone)\n",
                tandrell::bench::residentMiB());

    benchChatsPane();
    benchConversationScreen();
    benchOutsideInput();
    return 0;
}
