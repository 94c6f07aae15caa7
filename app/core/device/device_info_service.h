#pragma once

#include "platform/state/hydrated_storage.h"
#include "platform/system/secure_store.h"

#include <QtCore/QString>

#include <qcoro/qcorotask.h>

#include <memory>

namespace tandrell::core {

// The installation's identity and the description of the machine it runs on.
class DeviceInfoService {
public:
    static constexpr const char* kDeviceIdKey = "tandrell_device_uuid";

    // The stable device identifier: a version-4 UUID kept in the secure store, made and stored on first use.
    // Concurrent first calls share one creation. A secure-store failure goes to the caller; no identifier is
    // handed out without being stored.
    static QCoro::Task<QString> getDeviceId();

    // The device report sent as "info" of "/updateDevice", its members in a fixed order.
    static QCoro::Task<platform::state::Json> collect();

    // Replaces the service's own secure store (created on first use otherwise); null goes back to the
    // default.
    static void useStorage(std::shared_ptr<platform::system::SecureStore> storage);

private:
    static std::shared_ptr<platform::system::SecureStore> storage();
    static QCoro::Task<QString> readOrCreate(std::shared_ptr<platform::system::SecureStore> storage);
};

}  // namespace tandrell::core
