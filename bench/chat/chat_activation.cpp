// From ChatCubit::activateConversations (and the further pages the list asks for) to every conversation
// channel subscribed at the real-time double, for 30 and 300 conversations. Each run is a fresh chat session:
// a new connection, new subscriptions.
#include "api_server.h"
#include "chat/engine/chat_cubit.h"
#include "core/api/auth_repository.h"
#include "core/api/connectivity_service.h"
#include "core/api/dio_client.h"
#include "core/logging/logger_repository.h"
#include "platform/state/memory_hydrated_storage.h"
#include "platform/system/memory_secure_store.h"
#include "signed_in_client.h"
#include "testing/support/scripted_reachability.h"
#include "testing/support/wait_for.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

namespace {

using namespace tandrell;
using Clock = std::chrono::steady_clock;

// A signed-in client with `conversations` conversations of one agent each.
struct Stack : bench::SignedInClient {
    std::vector<QString> channels;

    // The store is filled before signing in, and the channel names are kept so that
    // allSubscribed() can check each one.
    explicit Stack(int conversations) {
        for (int i = 0; i < conversations; ++i) {
            const int id = server.store().addConversation(QStringLiteral("c%1").arg(i), {account}, {900});
            channels.push_back(chat::ChatCubit::getChannel(id));
        }
        signIn();
    }

    // Exactly one subscriber is required: zero means the subscription is still pending, and two
    // would mean an earlier session is still connected.
    bool allSubscribed() {
        for (const QString& channel : channels) {
            if (server.realtime().subscriberCount(channel) != 1) {
                return false;
            }
        }
        return true;
    }
};

// Pages are loaded one after another, as each answer decides whether another is asked for. The
// chat is held by reference and must outlive the coroutine, so the caller waits for it to finish.
QCoro::Task<void> activateEverything(chat::ChatCubit& chat) {
    QCoro::Task<void> first = chat.activateConversations();
    co_await first;
    while (chat.state().hasMoreConversations) {
        QCoro::Task<void> more = chat.loadMoreConversations();
        co_await more;
    }
}

// The stack is built once and shared by all iterations; only the chat cubit is new each time, and
// it is constructed before the clock starts.
void BM_ActivationToAllSubscribed(benchmark::State& state) {
    Stack stack(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        auto chat = std::make_unique<chat::ChatCubit>(*stack.auth, stack.repository, stack.logger);
        const auto started = Clock::now();
        testkit::waitFor(activateEverything(*chat));
        if (!testkit::waitUntil([&] { return stack.allSubscribed(); }, 60'000)) {
            // SkipWithError does not leave the loop by itself, so the break is needed.
            state.SkipWithError("not every channel was subscribed");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - started).count());
        // Teardown comes after the time is reported. Waiting for zero connections keeps the old
        // session's subscriptions from being counted in the next iteration.
        chat.reset();
        testkit::waitUntil([&] { return stack.server.realtime().connectionCount() == 0; });
    }
    state.counters["channels"] = static_cast<double>(state.range(0));
}
// Manual time makes the library use the value from SetIterationTime, which leaves out construction
// and teardown.
BENCHMARK(BM_ActivationToAllSubscribed)->Arg(30)->Arg(300)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
