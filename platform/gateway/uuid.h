#pragma once

#include <QString>

namespace platform::gateway {

// A fresh random version-4 UUID: 36 lower-case hexadecimal characters with hyphens.
QString newUuid();

}  // namespace platform::gateway
