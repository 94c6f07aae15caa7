/*
 * Runs one storage write as a spawned coroutine that catches its own failures and turns them into
 * warnings naming the key.
 */
#include "platform/state/persisted_state_holder.h"

#include "platform/async/spawn.h"

namespace platform::state::detail {
namespace {

// Parameters are taken by value because the coroutine may resume after its caller has returned.
QCoro::Task<void> write(std::shared_ptr<HydratedStorage> storage, QString key, Json value) {
    try {
        QCoro::Task<void> writing = storage->write(key, std::move(value));
        co_await writing;
    } catch (const std::exception& error) {
        reportStateWarning("[" + key.toStdString() + "] could not store the state: " + error.what());
    } catch (...) {
        reportStateWarning("[" + key.toStdString() + "] could not store the state");
    }
}

}  // namespace

void writeDetached(std::shared_ptr<HydratedStorage> storage, QString key, Json value) {
    // Built first, since the next line moves `key` away.
    const std::string label = "[" + key.toStdString() + "] state write";
    platform::async::spawn(write(std::move(storage), std::move(key), std::move(value)), label);
}

}  // namespace platform::state::detail
