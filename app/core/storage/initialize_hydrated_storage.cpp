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
    platform::state::HydratedStorageRegistry::install(store);
    co_return store;
}

}  // namespace tandrell::core
