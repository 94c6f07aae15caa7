#pragma once

#include <QtCore/QString>

#include <utility>
#include <vector>

namespace tandrell::shell {

// Placeholder values by name, in the order they are filled in.
using TranslationParams = std::vector<std::pair<QString, QString>>;

// Replaces every "{name}" by its value, parameter by parameter in their order. Placeholders
// without a parameter stay; parameters without a placeholder are ignored.
QString fillPlaceholders(QString text, const TranslationParams& params);

}  // namespace tandrell::shell
