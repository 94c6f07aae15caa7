#include "core/storage/initialize_hydrated_storage.h"

#include "core/logging/logger_repository.h"
#include "platform/state/hydrated_storage_registry.h"
#include "platform/state/state_warnings.h"
#include "platform/system/application_support_directory.h"

#include <QtCore/QDir>

namespace tandrell::core {

QCoro::Task<std::shared_ptr<IsarHydratedStorage>> initializeHydratedStorage(bool readOnly) {
    const QString directory = QDir(platform::system::ApplicationSupportDirectory::path())
                                  .filePath(QString::fromLatin1(IsarHydratedStorage::kDirectoryName));
    std::shared_ptr<IsarHydratedStorage> store = co_await IsarHydratedStorage::build(readOnly, directory);
    platform::state::setStateWarningHandler(
        [](std::string_view message) { LoggerRepository::instance().warning(message); });
    // Holders made before this point already keep their state in the storage installed then (the in-memory
    // fallback of a slow start); one run keeps one storage for every holder.
    if (!platform::state::HydratedStorageRegistry::installIfNone(store) &&
        platform::state::HydratedStorageRegistry::current() != store) {
        LoggerRepository::instance().warning(
            "persisted-state store opened after the in-memory fallback was installed; state stays in memory "
            "for this run");
    }
    co_return store;
}

}  // namespace tandrell::core
