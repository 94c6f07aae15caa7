#pragma once

#include <nlohmann/json.hpp>

namespace tandrell::core::models {

// Member order is kept when reading and writing.
using Json = nlohmann::ordered_json;

}  // namespace tandrell::core::models
