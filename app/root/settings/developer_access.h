#pragma once

#include <QtCore/QString>

#include <optional>

namespace tandrell::shell {

// The code that opens the developer options: a setting of the build (the CMake cache entry
// TANDRELL_DEVELOPER_ACCESS_CODE), never part of the source. None when the build has none; then nothing opens
// them. It gates the interface only.
std::optional<QString> buildDeveloperAccessCode();

// Whether `typed`, trimmed at both ends, equals `code`; the comparison takes the same time wherever the two
// differ. Always false without a code or with an empty one.
bool developerCodeMatches(const QString& typed, const std::optional<QString>& code);

}  // namespace tandrell::shell
