/*
 * Loads sample documents from the directory the build names in TANDRELL_MODELS_TEST_DATA; a file
 * that cannot be opened gives empty text, on which loadJson throws.
 */
#pragma once

#include <fstream>
#include <sstream>
#include <string>

#include "core/models/json.h"

namespace tandrell::core::models::testkit {

// Text of a sample document from tests/data.
inline std::string loadText(const std::string& name) {
    std::ifstream in(std::string(TANDRELL_MODELS_TEST_DATA) + "/" + name);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

inline Json loadJson(const std::string& name) {
    return Json::parse(loadText(name));
}

}  // namespace tandrell::core::models::testkit
