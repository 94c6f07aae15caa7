/*
 * Holds the API double and a client for it in one process, so a benchmark can write to the
 * server's store directly. Construction starts the server, points the client at it and adds one
 * account; `signIn` then creates the session and logs in as that account. The chat engine is left
 * to the caller, who can build it on `auth`, `repository` and `logger` after `signIn`, since
 * `auth` is null before then.
 */
#pragma once

#include "accounts/auth_cubit.h"
#include "api_server.h"
#include "core/api/auth_repository.h"
#include "core/api/connectivity_service.h"
#include "core/api/dio_client.h"
#include "core/logging/logger_repository.h"
#include "platform/state/memory_hydrated_storage.h"
#include "platform/system/memory_secure_store.h"
#include "testing/support/scripted_reachability.h"
#include "testing/support/wait_for.h"

#include <memory>

namespace tandrell::bench {

// The real session holder and API client against the API double, for the chat benchmarks: fill the double's
// store through `server`, then `signIn`. Logs go nowhere, so memory figures are the engine's own.
struct SignedInClient {
    class Silent : public core::ErrorNotifier {
    public:
        void notify(const QString&, const QString&) override {}
    };

    core::LoggerRepository logger{[](std::string_view) {
    }};
    std::shared_ptr<core::SessionHooks> hooks = std::make_shared<core::SessionHooks>();
    // Declared ahead of the client members, so it is destroyed after them.
    testkit::ApiServer server;
    testkit::ScriptedReachability reachability;
    core::DioClient client{logger, std::make_shared<core::ConnectivityService>(reachability), hooks};
    core::AuthRepository repository{client, logger};
    Silent notifier;
    std::shared_ptr<platform::system::MemorySecureStore> secureStore =
        std::make_shared<platform::system::MemorySecureStore>();
    std::unique_ptr<accounts::AuthCubit> auth;
    // The id the store gave the account, for seeding conversations it belongs to.
    int account = 0;

    // The server must be started before its base URL is read.
    SignedInClient() {
        server.start();
        client.updateBaseUrl(server.baseUrl());
        account = server.store().addAccount(QStringLiteral("bench@example.test"), QStringLiteral("pw"),
                                            QStringLiteral("Bench"));
    }

    void signIn() {
        accounts::AuthCubit::Options options;
        options.storage = std::make_shared<platform::state::MemoryHydratedStorage>();
        options.secureStore = secureStore.get();
        auth = std::make_unique<accounts::AuthCubit>(logger, repository, notifier, std::move(options));
        auth->installSessionHooks(*hooks);
        testkit::waitFor(auth->restoreSessionTokens());
        // The email and password must match those the constructor gave to `addAccount`.
        testkit::waitFor(auth->login("bench@example.test", "pw"));
    }
};

}  // namespace tandrell::bench
