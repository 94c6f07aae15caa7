/*
 * Builds a signed-in client stack in memory and connects it to a server whose address the caller
 * supplies. The members up to the secure store are ready at construction, while `auth` and `chat`
 * stay null until `signIn` creates them. That call points the API client at the server, restores
 * tokens, logs in, and only then builds the chat engine on the session.
 */
#pragma once

#include "accounts/auth_cubit.h"
#include "chat/engine/chat_cubit.h"
#include "core/api/auth_repository.h"
#include "core/api/connectivity_service.h"
#include "core/api/dio_client.h"
#include "core/logging/logger_repository.h"
#include "platform/state/memory_hydrated_storage.h"
#include "platform/system/memory_secure_store.h"
#include "testing/support/scripted_reachability.h"
#include "testing/support/wait_for.h"

#include <chrono>
#include <memory>
#include <string>

namespace tandrell::bench {

// The real session holder, API client and chat engine signed in to the API double running as its own
// program, for the chat benchmarks whose figures must not hold the double's work. Logs go nowhere.
struct RemoteClient {
    class Silent : public core::ErrorNotifier {
    public:
        void notify(const QString&, const QString&) override {}
    };

    core::LoggerRepository logger{[](std::string_view) {
    }};
    // Declared before `client`, whose initializer takes it; `signIn` later installs the session's
    // hooks into this same object.
    std::shared_ptr<core::SessionHooks> hooks = std::make_shared<core::SessionHooks>();
    testkit::ScriptedReachability reachability;
    core::DioClient client{logger, std::make_shared<core::ConnectivityService>(reachability), hooks};
    core::AuthRepository repository{client, logger};
    Silent notifier;
    platform::system::MemorySecureStore secureStore;
    std::unique_ptr<accounts::AuthCubit> auth;
    std::unique_ptr<chat::ChatCubit> chat;

    // The limit bounds each wait separately: with the default, restore and login may take one
    // minute each, two in all.
    void signIn(const QString& baseUrl, const std::string& email, const std::string& password,
                std::chrono::milliseconds limit = std::chrono::minutes(1)) {
        client.updateBaseUrl(baseUrl);
        accounts::AuthCubit::Options options;
        options.storage = std::make_shared<platform::state::MemoryHydratedStorage>();
        // A plain pointer to the member, which is declared before `auth` and so is destroyed after
        // it.
        options.secureStore = &secureStore;
        auth = std::make_unique<accounts::AuthCubit>(logger, repository, notifier, std::move(options));
        auth->installSessionHooks(*hooks);
        testkit::waitFor(auth->restoreSessionTokens(), limit);
        testkit::waitFor(auth->login(email, password), limit);
        chat = std::make_unique<chat::ChatCubit>(*auth, repository, logger);
    }
};

}  // namespace tandrell::bench
