#include "platform/state/persisted_state_holder.h"

namespace platform::state::detail {

QCoro::Task<void> writeDetached(std::shared_ptr<HydratedStorage> storage, QString key, Json value) {
    try {
        co_await storage->write(key, std::move(value));
    } catch (const std::exception& error) {
        reportStateWarning("[" + key.toStdString() + "] could not store the state: " + error.what());
    } catch (...) {
        reportStateWarning("[" + key.toStdString() + "] could not store the state");
    }
}

}  // namespace platform::state::detail
