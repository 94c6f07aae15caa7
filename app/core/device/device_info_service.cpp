/*
 * Provides a persistent device identifier and a report about the machine. getDeviceId() passes
 * through one pending operation shared by the process, which runs readOrCreate() on the current
 * store: read the key, and only if nothing usable is there, create and write a UUID. The store
 * sits in a static slot that is filled lazily and can be replaced; collect() does not use it.
 */
#include "core/device/device_info_service.h"

#include "core/device/package_info.h"
#include "core/device/secure_kv_storage.h"
#include "platform/async/shared_operation.h"
#include "platform/system/device_info.h"

#include <QtCore/QSysInfo>
#include <QtCore/QUuid>

#include <utility>

namespace tandrell::core {
namespace {

using platform::system::DeviceInfo;
using platform::system::SecureStore;

std::shared_ptr<SecureStore>& storageSlot() {
    static std::shared_ptr<SecureStore> storage;
    return storage;
}

platform::async::SharedOperation<QString>& pendingDeviceId() {
    static platform::async::SharedOperation<QString> pending;
    return pending;
}

}  // namespace

void DeviceInfoService::useStorage(std::shared_ptr<SecureStore> storage) {
    storageSlot() = std::move(storage);
}

std::shared_ptr<SecureStore> DeviceInfoService::storage() {
    auto& storage = storageSlot();
    if (!storage) {
        storage = SecureKvStorage::makeSystemStore();
    }
    return storage;
}

QCoro::Task<QString> DeviceInfoService::getDeviceId() {
    // The store is looked up when the operation starts, so a replacement made during a running
    // operation affects only later ones.
    auto start = [] {
        return readOrCreate(storage());
    };
    QCoro::Task<QString> running = pendingDeviceId().run(start);
    co_return co_await running;
}

// Taking the pointer by value keeps the store alive in the coroutine frame across both awaits,
// even if useStorage() swaps the slot.
QCoro::Task<QString> DeviceInfoService::readOrCreate(std::shared_ptr<SecureStore> storage) {
    const QString key = QString::fromLatin1(kDeviceIdKey);
    QCoro::Task<std::optional<QString>> reading = storage->read(key);
    const std::optional<QString> stored = co_await reading;
    // An empty string counts as missing. Other text is returned unchanged, without checking that
    // it is a UUID.
    if (stored && !stored->isEmpty()) {
        co_return *stored;
    }
    const QString created = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
    QCoro::Task<void> writing = storage->write(key, created);
    // Awaited before returning so that a failed write throws here instead of yielding an
    // identifier the next start could not find.
    co_await writing;
    co_return created;
}

QCoro::Task<platform::state::Json> DeviceInfoService::collect() {
    const platform::system::OsVersion os = DeviceInfo::osVersion();
#ifdef Q_OS_WIN
    const std::string platformName = "windows";
#else
    const std::string platformName = QSysInfo::kernelType().toStdString();
#endif
    // Major 10 and minor 0 give the os_version "10.0"; the OS build stays a number.
    co_return platform::state::Json{
        {"platform", platformName},
        {"app_version", PackageInfo::version().toStdString()},
        {"build_number", PackageInfo::buildNumber().toStdString()},
        {"computer_name", DeviceInfo::computerName().toStdString()},
        {"user_name", DeviceInfo::userName().toStdString()},
        {"os_version", std::to_string(os.major) + "." + std::to_string(os.minor)},
        {"build_number_os", os.build},
        {"cores", DeviceInfo::processorCores()},
    };
}

}  // namespace tandrell::core
