#pragma once

#include "accounts/auth_cubit.h"
#include "held_secure_store.h"
#include "platform/state/memory_hydrated_storage.h"
#include "platform/system/memory_secure_store.h"
#include "platform/ui/router.h"
#include "testing/support/api_stack.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tandrell::accounts::testkit {

class RecordingNotifier : public core::ErrorNotifier {
public:
    void notify(const QString& type, const QString& message) override { notices.emplace_back(type, message); }
    std::vector<std::pair<QString, QString>> notices;
};

// The account every test starts with.
inline constexpr const char* kAccountEmail = "ann@example.test";
inline constexpr const char* kAccountPassword = "Pass word 1";

// The shared API stack (testing/support/api_stack.h) with the session holder behind the hooks. Its
// persisted-state store and secure store outlive the holder, so a test can restart it.
class SessionFixture : public ::testing::Test, protected tandrell::testkit::ApiStack {
protected:
    SessionFixture()
        : storage(std::make_shared<platform::state::MemoryHydratedStorage>()),
          secureStore(std::make_shared<HeldSecureStore>()) {}

    void SetUp() override {
        ASSERT_TRUE(startServer());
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

    void script(const QString& path, tandrell::testkit::ScriptedFailure failure) {
        server.script(path, failure);
    }

    RecordingNotifier notifier;
    std::shared_ptr<platform::state::MemoryHydratedStorage> storage;
    std::shared_ptr<HeldSecureStore> secureStore;
    platform::ui::Router* router = nullptr;
    std::unique_ptr<AuthCubit> cubit;
    int accountId = 0;
};

}  // namespace tandrell::accounts::testkit
