// The chat engine at a large account's size, against the API double and the real-time double it runs:
// 1,000 conversations and a 10,000-message thread loaded (time, resident memory), then events applied per
// second to that thread (agent messages, reads marking everything read, typing).
#include "api_server.h"
#include "bench/support/resident_memory.h"
#include "chat/engine/chat_cubit.h"
#include "core/api/auth_repository.h"
#include "core/api/connectivity_service.h"
#include "core/api/dio_client.h"
#include "core/logging/logger_repository.h"
#include "platform/state/memory_hydrated_storage.h"
#include "platform/system/memory_secure_store.h"
#include "realtime_link.h"
#include "signed_in_client.h"
#include "testing/support/scripted_reachability.h"
#include "testing/support/wait_for.h"

#include <QCoreApplication>
#include <QFile>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

namespace {

using namespace tandrell;
using Clock = std::chrono::steady_clock;
using Json = nlohmann::ordered_json;

// These sizes both fill the store and serve as the exact counts the benchmark checks after
// loading.
constexpr int kConversations = 1'000;
constexpr int kThreadMessages = 10'000;
constexpr int kAgent = 900;
constexpr int kEventsPerKind = 100;

// A signed-in client with kConversations conversations; the first holds the long thread.
struct Stack : bench::SignedInClient {
    int thread = 0;

    Stack() {
        for (int i = 0; i < kConversations; ++i) {
            const int id = server.store().addConversation(QStringLiteral("c%1").arg(i), {account}, {kAgent});
            if (i == 0) {
                thread = id;
            }
        }
        for (int i = 0; i < kThreadMessages; ++i) {
            // Messages lie one second apart, so each has its own time and their order is
            // unambiguous: message 0 is at 00:00:00 and message 9,999 at 02:46:39 on the same day.
            const QDateTime at = QDateTime(QDate(2020, 1, 1), QTime(0, 0), Qt::UTC).addSecs(i);
            server.store().addMessage(thread,
                                      Json{{"content", "line " + std::to_string(i)},
                                           {"createdAt", at.toString(Qt::ISODateWithMs).toStdString()},
                                           {"senderAgentId", kAgent},
                                           {"messageType", "text"}});
        }
        signIn();
    }
};

// Loads every page of conversations first, since at() throws if the thread is not yet in the list,
// then selects the thread and loads its messages page by page.
QCoro::Task<void> loadEverything(chat::ChatCubit& chat, int thread) {
    QCoro::Task<void> first = chat.activateConversations();
    co_await first;
    while (chat.state().hasMoreConversations) {
        QCoro::Task<void> more = chat.loadMoreConversations();
        co_await more;
    }
    chat.selectConversation(chat.state().conversations.at(thread));
    std::size_t before = 0;
    // The loop has no "more" flag to go by and stops when a load leaves the message count
    // unchanged. The final request therefore adds nothing, and its time is part of the load.
    do {
        before = chat.state().selectedConversationMessages.size();
        QCoro::Task<void> page = chat.loadMessages();
        co_await page;
    } while (chat.state().selectedConversationMessages.size() > before);
}

// Applies `count` events of one kind and returns how many the engine handled per second.
template <class Publish>
double eventsPerSecond(chat::ChatCubit& chat, int count, Publish publish) {
    // The counter runs for the chat's whole life, so only its growth from here counts. All events
    // are published first and then waited for, so the rate covers both publishing and handling:
    // 100 events in 0.5 s give 200 per second. A timeout returns 0.
    const int before = chat.receivedPublications();
    const auto started = Clock::now();
    for (int i = 0; i < count; ++i) {
        publish(i);
    }
    if (!testkit::waitUntil([&] { return chat.receivedPublications() >= before + count; }, 600'000)) {
        return 0;
    }
    return count / std::chrono::duration<double>(Clock::now() - started).count();
}

void BM_LargeAccount(benchmark::State& state) {
    Stack stack;
    for (auto _ : state) {
        // Taken after the stack is built, so the seeded store is not counted. The difference
        // covers the growth of the whole process during the load, including what the server double
        // allocates in it.
        const double residentBefore = tandrell::bench::residentMiB();
        auto chat = std::make_unique<chat::ChatCubit>(*stack.auth, stack.repository, stack.logger);
        chat->isChatScreenActive = true;
        const auto started = Clock::now();
        testkit::waitFor(loadEverything(*chat, stack.thread), std::chrono::minutes(10));
        const double loadSeconds = std::chrono::duration<double>(Clock::now() - started).count();
        // A partial load would look fast and small, so the figures are reported only when both
        // counts match exactly.
        if (chat->state().conversations.size() != static_cast<std::size_t>(kConversations) ||
            chat->state().selectedConversationMessages.size() != static_cast<std::size_t>(kThreadMessages)) {
            state.SkipWithError("the account did not load whole");
            break;
        }
        // Only the load is the iteration's time; the event rates measured below appear as
        // counters.
        state.SetIterationTime(loadSeconds);
        state.counters["load_s"] = loadSeconds;
        state.counters["resident_MiB"] = tandrell::bench::residentMiB() - residentBefore;
        // Events published before the thread's channel has its subscriber would not be received,
        // and the waits in eventsPerSecond would run to their limit.
        if (!testkit::waitUntil(
                [&] {
                    return stack.server.realtime().subscriberCount(
                               chat::ChatCubit::getChannel(stack.thread)) == 1;
                },
                60'000)) {
            state.SkipWithError("the thread's channel was not subscribed");
            break;
        }
        testkit::RealtimeLink& link = stack.server.realtimeLink();
        // The three kinds run in turn on the same chat, so the reads and typing events come after
        // the 100 live messages.
        state.counters["messages_per_s"] = eventsPerSecond(*chat, kEventsPerKind, [&](int i) {
            link.postAgentMessage(stack.thread, kAgent, QStringLiteral("live %1").arg(i));
        });
        state.counters["reads_per_s"] =
            eventsPerSecond(*chat, kEventsPerKind, [&](int) { link.agentReads(stack.thread, kAgent); });
        // The flag alternates, true for even i and false for odd i, so no two events in a row
        // carry the same typing state.
        state.counters["typing_per_s"] = eventsPerSecond(
            *chat, kEventsPerKind, [&](int i) { link.agentTypes(stack.thread, kAgent, i % 2 == 0); });
        // Ends the session and waits for its connection to close while the server double is still
        // there.
        chat.reset();
        testkit::waitUntil([&] { return stack.server.realtime().connectionCount() == 0; });
    }
}
// Fixed at one iteration, as the library would otherwise choose the count itself and could repeat
// the long load.
BENCHMARK(BM_LargeAccount)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

// The application object must exist before the benchmarks run, since the waits and the connections
// depend on Qt's event handling. Initialize removes the library's own flags from the arguments.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
