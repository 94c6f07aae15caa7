#pragma once

#include <QtCore/QString>

#include <cstdint>

namespace tandrell::chat::screens {

// "1023 B", "1.0 KB", "1.5 MB": one decimal, in the C locale whatever the user's.
QString formatSize(std::int64_t bytes);

}  // namespace tandrell::chat::screens
