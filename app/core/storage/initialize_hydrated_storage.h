#pragma once

#include "core/storage/isar_hydrated_storage.h"

#include <qcoro/qcorotask.h>

#include <memory>

namespace tandrell::core {

// Opens the persisted-state store in "hydrated_isar" of the application-support directory and installs it
// as the storage of every persisted state holder (whose warnings then go to the logger). When another storage
// was installed meanwhile (the in-memory fallback of a start that could not wait), that one stays, with a
// warning, so that no run mixes holders on disk with holders in memory.
QCoro::Task<std::shared_ptr<IsarHydratedStorage>> initializeHydratedStorage(bool readOnly = false);

}  // namespace tandrell::core
