// The chats pane at scale: 1,000 conversations seeded in bulk at the API double and loaded by the real chat
// engine into the pane of a 1280 x 800 window. Printed: the first paint (from showing the pane to its first
// painted page of rows), the rebuild of all 1,000 rows after the last page, an agent's message lifting its
// conversation to the top (median, p95, max), filtering (a narrowing query,
// then clearing it back to every row), and the frame time of scrolling the whole list (median, p95, max).

#include "bench/chat_screens/pane_bench.h"
#include "bench/chat_screens/frame_stats.h"

#include "bench/chat/signed_in_client.h"
#include "chat/engine/chat_cubit.h"
#include "chat/screens/pane/chat_list_header.h"
#include "chat/screens/pane/chat_list_model.h"
#include "chat/screens/pane/chat_list_pane.h"
#include "demo_content.h"
#include "platform/ui/frame_hooks.h"
#include "realtime_link.h"
#include "shell/theme/app_colors_context.h"

#include <QtCore/QElapsedTimer>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListView>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

using namespace tandrell;
using namespace std::chrono_literals;

constexpr int kConversations = 1'000;
constexpr int kDeliveries = 200;
constexpr auto kLoadDeadline = 10min;

double ms(qint64 nanoseconds) {
    return double(nanoseconds) / 1e6;
}

// Runs the event loop until the list has been painted once more.
void nextFrame(QWidget* list) {
    bool painted = false;
    platform::ui::FrameHooks::afterNextFrame(list, [&] { painted = true; });
    list->update();
    testkit::waitUntil([&] { return painted; }, kLoadDeadline);
}

// Types `query` into the filter and times it until the rebuilt list is painted.
double filterTo(chat::screens::ChatListPane& pane, const QString& query) {
    QElapsedTimer clock;
    bool built = false;
    auto connection = QObject::connect(&pane, &chat::screens::ChatListPane::listBuilt, [&] { built = true; });
    clock.start();
    pane.header()->filterField()->setText(query);
    testkit::waitUntil([&] { return built; }, kLoadDeadline);
    nextFrame(pane.list()->viewport());
    QObject::disconnect(connection);
    return ms(clock.nsecsElapsed());
}

}  // namespace

void benchChatsPane() {
    bench::SignedInClient stack;
    const testkit::BulkSeed seed = testkit::seedBulk(stack.server.store(), stack.account, kConversations, 0);
    stack.signIn();
    chat::ChatCubit chat(*stack.auth, stack.repository, stack.logger);

    QWidget window;
    shell::AppColorsContext::install(&window, shell::lightTheme());
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* pane = new chat::screens::ChatListPane(chat, stack.auth.get(), {}, &window);
    layout->addWidget(pane);
    window.resize(1280, 800);

    // The pane asks for the first page after its first frame; it is painted once the rows arrive.
    QElapsedTimer clock;
    clock.start();
    window.show();
    testkit::waitUntil([&] { return pane->model().rowCount() > 0; }, kLoadDeadline);
    nextFrame(pane->list()->viewport());
    std::printf("pane first paint             %8.1f ms (%d rows of the first page)\n",
                ms(clock.nsecsElapsed()), pane->model().rowCount());

    // The rest through the engine, as scrolling to the end would ask for it; the last page's rebuild timed.
    while (chat.state().hasMoreConversations) {
        if (!chat.state().isLoadingMoreConversations)
            testkit::waitFor(chat.loadMoreConversations(), kLoadDeadline);
        else
            testkit::waitUntil([&] { return !chat.state().isLoadingMoreConversations; }, kLoadDeadline);
    }
    clock.restart();
    testkit::waitUntil([&] { return pane->model().rowCount() >= kConversations; }, kLoadDeadline);
    nextFrame(pane->list()->viewport());
    std::printf("pane rows after the last page %7.1f ms (%d rows)\n", ms(clock.nsecsElapsed()),
                pane->model().rowCount());

    // Agents' messages into conversations down the list, one at a time: from the message sent at the
    // real-time double to its row lifted to the top of the pane (the engine's work, the pane's, the
    // double's).
    testkit::waitUntil(
        [&] {
            return std::all_of(seed.conversationIds.begin(), seed.conversationIds.end(), [&](int id) {
                return stack.server.realtime().subscriberCount(chat::ChatCubit::getChannel(id)) == 1;
            });
        },
        kLoadDeadline);
    std::vector<double> deliveries;
    testkit::RealtimeLink& link = stack.server.realtimeLink();
    for (int i = 0; i < kDeliveries; ++i) {
        const int id = seed.conversationIds[static_cast<std::size_t>(i * 7 % kConversations)];
        clock.restart();
        link.postAgentMessage(id, testkit::kDemoAgentDana, QStringLiteral("news %1").arg(i));
        testkit::waitUntil(
            [&] {
                return pane->model().rowCount() > 0 && pane->model().row(0).id == id &&
                       pane->model().row(0).preview == QStringLiteral("news %1").arg(i);
            },
            kLoadDeadline);
        deliveries.push_back(ms(clock.nsecsElapsed()));
    }
    printFrames("pane message to top row", deliveries);

    pane->openSearch();
    const double narrowed = filterTo(*pane, QStringLiteral("Message 99"));
    const int shown = pane->model().rowCount();
    const double cleared = filterTo(*pane, QString());
    std::printf("pane filter to %3d rows       %8.1f ms, back to %d rows %.1f ms\n", shown, narrowed,
                pane->model().rowCount(), cleared);
    pane->closeSearch();
    nextFrame(pane->list()->viewport());

    // Down the whole list, 120 px a frame, each frame painted; the engine has nothing more to load.
    std::vector<double> frames;
    QScrollBar* bar = pane->list()->verticalScrollBar();
    bar->setValue(0);
    while (bar->value() < bar->maximum()) {
        clock.restart();
        bar->setValue(bar->value() + 120);
        pane->list()->viewport()->repaint();
        frames.push_back(ms(clock.nsecsElapsed()));
    }
    if (!frames.empty())
        printFrames("pane scroll frame", frames);
}
