#pragma once

#include <nlohmann/json.hpp>

namespace tandrell::testkit {

// The translation tables the double serves from "/getLocales" as a program, so that a change of language
// can be seen: Arabic (right to left) and German, each for its language alone ("ar", "de"), holding the
// texts of the shell and the account screens (locales/*.json). Screen tests read the Arabic one too.
nlohmann::ordered_json demoLocaleTables();

}  // namespace tandrell::testkit
