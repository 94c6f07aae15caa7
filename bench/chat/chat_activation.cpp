// From ChatCubit::activateConversations (and the further pages the list asks for) to every conversation
// channel subscribed at the real-time double, for 30 and 300 conversations. Each run is a fresh chat session:
// a new connection, new subscriptions.
#include "accounts/auth_cubit.h"
#include "api_server.h"
#include "chat/engine/chat_cubit.h"
#include "core/api/auth_repository.h"
#include "core/api/connectivity_service.h"
#include "core/api/dio_client.h"
#include "core/logging/logger_repository.h"
#include "platform/state/memory_hydrated_storage.h"
#include "platform/system/memory_secure_store.h"
#include "testing/support/scripted_reachability.h"
#include "testing/support/wait_for.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

namespace {

using namespace tandrell;
using Clock = std::chrono::steady_clock;

class Silent : public core::ErrorNotifier {
public:
    void notify(const QString&, const QString&) override {}
};

// A signed-in client with `conversations` conversations of one agent each.
struct Stack {
    core::LoggerRepository logger{[](std::string_view) {
    }};
    std::shared_ptr<core::SessionHooks> hooks = std::make_shared<core::SessionHooks>();
    testing::ApiServer server;
    testing::ScriptedReachability reachability;
    core::DioClient client{logger, std::make_shared<core::ConnectivityService>(reachability), hooks};
    core::AuthRepository repository{client, logger};
    Silent notifier;
    std::shared_ptr<platform::system::MemorySecureStore> secureStore =
        std::make_shared<platform::system::MemorySecureStore>();
    std::unique_ptr<accounts::AuthCubit> auth;
    std::vector<QString> channels;

    explicit Stack(int conversations) {
        server.start();
        client.updateBaseUrl(server.baseUrl());
        const int account = server.store().addAccount(QStringLiteral("bench@example.test"),
                                                      QStringLiteral("pw"), QStringLiteral("Bench"));
        for (int i = 0; i < conversations; ++i) {
            const int id = server.store().addConversation(QStringLiteral("c%1").arg(i), {account}, {900});
            channels.push_back(chat::ChatCubit::getChannel(id));
        }
        accounts::AuthCubit::Options options;
        options.storage = std::make_shared<platform::state::MemoryHydratedStorage>();
        options.secureStore = secureStore.get();
        auth = std::make_unique<accounts::AuthCubit>(logger, repository, notifier, std::move(options));
        auth->installSessionHooks(*hooks);
        testing::waitFor(auth->restoreSessionTokens());
        testing::waitFor(auth->login("bench@example.test", "pw"));
    }

    bool allSubscribed() {
        for (const QString& channel : channels) {
            if (server.realtime().subscriberCount(channel) != 1) {
                return false;
            }
        }
        return true;
    }
};

QCoro::Task<void> activateEverything(chat::ChatCubit& chat) {
    QCoro::Task<void> first = chat.activateConversations();
    co_await first;
    while (chat.state().hasMoreConversations) {
        QCoro::Task<void> more = chat.loadMoreConversations();
        co_await more;
    }
}

void BM_ActivationToAllSubscribed(benchmark::State& state) {
    Stack stack(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        auto chat = std::make_unique<chat::ChatCubit>(*stack.auth, stack.repository, stack.logger);
        const auto started = Clock::now();
        testing::waitFor(activateEverything(*chat));
        if (!testing::waitUntil([&] { return stack.allSubscribed(); }, 60'000)) {
            state.SkipWithError("not every channel was subscribed");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - started).count());
        chat.reset();
        testing::waitUntil([&] { return stack.server.realtime().connectionCount() == 0; });
    }
    state.counters["channels"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_ActivationToAllSubscribed)->Arg(30)->Arg(300)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
