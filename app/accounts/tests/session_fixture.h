#pragma once

#include "accounts/auth_cubit.h"
#include "api_server.h"
#include "core/api/auth_repository.h"
#include "core/api/connectivity_service.h"
#include "core/api/dio_client.h"
#include "core/logging/logger_repository.h"
#include "held_secure_store.h"
#include "platform/state/memory_hydrated_storage.h"
#include "platform/system/memory_secure_store.h"
#include "testing/support/scripted_reachability.h"
#include "platform/ui/router.h"
#include "testing/support/wait_for.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QDeadlineTimer>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tandrell::accounts::testing {

class RecordingNotifier : public core::ErrorNotifier {
public:
    void notify(const QString& type, const QString& message) override { notices.emplace_back(type, message); }
    std::vector<std::pair<QString, QString>> notices;
};

// The account every test starts with.
inline constexpr const char* kAccountEmail = "ann@example.test";
inline constexpr const char* kAccountPassword = "Pass word 1";

// The real client stack against the in-process API double, with the session holder behind the hooks.
// Its persisted-state store and secure store outlive the holder, so a test can restart it.
class SessionFixture : public ::testing::Test {
protected:
    SessionFixture()
        : logger([this](std::string_view line) { lines.emplace_back(line); }),
          reachability(std::make_shared<tandrell::testing::ScriptedReachability>()),
          connectivity(std::make_shared<core::ConnectivityService>(*reachability)),
          hooks(std::make_shared<core::SessionHooks>()),
          client(logger, connectivity, hooks),
          repository(client, logger),
          storage(std::make_shared<platform::state::MemoryHydratedStorage>()),
          secureStore(std::make_shared<HeldSecureStore>()) {}

    void SetUp() override {
        ASSERT_NE(server.start(), 0);
        client.updateBaseUrl(server.baseUrl());
        accountId = server.store().addAccount(QString::fromLatin1(kAccountEmail),
                                              QString::fromLatin1(kAccountPassword), QStringLiteral("Ann"));
    }

    void TearDown() override {
        if (cubit) {
            settle();
        }
    }

    AuthCubit::Options options() {
        AuthCubit::Options result;
        result.storage = storage;
        result.secureStore = secureStore.get();
        result.connectivity = connectivity;
        result.translate = [](const QString& key) {
            return QStringLiteral("tr:") + key;
        };
        result.router = [this] {
            return router;
        };
        return result;
    }

    // A new holder over the same stores, as after a restart; waits for its tokens to be restored.
    AuthCubit& start(std::function<void(AuthCubit::Options&)> adjust = {}) {
        if (cubit) {
            settle();
            cubit.reset();
        }
        AuthCubit::Options chosen = options();
        if (adjust) {
            adjust(chosen);
        }
        cubit = std::make_unique<AuthCubit>(logger, repository, notifier, std::move(chosen));
        cubit->installSessionHooks(*hooks);
        run(cubit->restoreSessionTokens());
        settle();
        return *cubit;
    }

    // Signs the account in on a holder (started when there is none); the requests so far are forgotten.
    void signInAccount() {
        if (!cubit) {
            start();
        }
        ASSERT_TRUE(run(cubit->login(kAccountEmail, kAccountPassword)));
        settle();
        server.clearRequests();
    }

    template <class T>
    T run(QCoro::Task<T> task) {
        return tandrell::testing::waitFor(std::move(task));
    }

    // The failure of a task that must fail.
    template <class T>
    std::exception_ptr failureOf(QCoro::Task<T> task) {
        try {
            run(std::move(task));
        } catch (...) {
            return std::current_exception();
        }
        ADD_FAILURE() << "the call succeeded";
        return {};
    }

    static bool waitUntil(const std::function<bool()>& condition) {
        QDeadlineTimer deadline(10'000);
        while (!condition()) {
            if (deadline.hasExpired()) {
                return false;
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
        }
        return true;
    }

    // Waits until every queued secure-store write of the tokens is done.
    void settle() {
        ASSERT_TRUE(waitUntil([this] { return !cubit->tokenWritesPending(); }));
    }

    std::optional<QString> secure(const char* key) {
        return run(secureStore->read(QString::fromLatin1(key)));
    }
    void setSecure(const char* key, const QString& value) {
        run(secureStore->write(QString::fromLatin1(key), value));
    }
    Json storedState() const { return storage->read(QString::fromLatin1(kAuthStorageKey)).value_or(Json()); }

    bool logged(const std::string& part) const {
        for (const auto& line : lines) {
            if (line.find(part) != std::string::npos) {
                return true;
            }
        }
        return false;
    }
    bool anyLineContains(const std::string& secret) const { return logged(secret); }

    // The router of the application, reduced to the pages the session's operations care about.
    static std::unique_ptr<platform::ui::Router> makeRouter(const QString& at) {
        platform::ui::RouteTable table;
        for (const char* path : {"/", "/login", "/chats", "/settings"}) {
            table.addRoute(
                {QString::fromLatin1(path), QString(), QString(), platform::ui::Transition::none, {}});
        }
        auto made = std::make_unique<platform::ui::Router>(
            std::move(table), std::make_shared<platform::ui::NavigatorKey>(), at);
        made->start();
        return made;
    }

    void script(const QString& path, tandrell::testing::ScriptedFailure failure) {
        server.script(path, failure);
    }
    void answer(const QString& path, tandrell::testing::ApiReply reply, int times = 1) {
        tandrell::testing::ScriptedFailure failure;
        failure.reply = std::move(reply);
        failure.times = times;
        server.script(path, failure);
    }

    std::vector<std::string> lines;
    core::LoggerRepository logger;
    std::shared_ptr<tandrell::testing::ScriptedReachability> reachability;
    std::shared_ptr<core::ConnectivityService> connectivity;
    std::shared_ptr<core::SessionHooks> hooks;
    tandrell::testing::ApiServer server;
    core::DioClient client;
    core::AuthRepository repository;
    RecordingNotifier notifier;
    std::shared_ptr<platform::state::MemoryHydratedStorage> storage;
    std::shared_ptr<HeldSecureStore> secureStore;
    platform::ui::Router* router = nullptr;
    std::unique_ptr<AuthCubit> cubit;
    int accountId = 0;
};

}  // namespace tandrell::accounts::testing
