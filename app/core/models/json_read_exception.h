#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/models/json.h"

namespace tandrell::core::models {

// A wire model could not be read. The message names the model, the key path and the expected kind; it never
// carries a value of the input.
class JsonReadException : public std::runtime_error {
public:
    JsonReadException(std::string expected, std::string found);

    const char* what() const noexcept override { return message_.c_str(); }
    const std::string& modelType() const { return modelType_; }
    const std::string& path() const { return path_; }
    const std::string& expected() const { return expected_; }
    const std::string& found() const { return found_; }

    // Called while the exception travels outwards through the nesting.
    void enterKey(std::string_view key);
    void enterMapEntry(std::string_view name);
    void enterIndex(std::size_t index);
    void setModelType(std::string_view type);

private:
    void prepend(const std::string& segment);
    void compose();

    std::string modelType_;
    std::string path_;
    std::string expected_;
    std::string found_;
    std::string message_;
};

// The JSON kind of a value, for read errors (never the value itself).
std::string foundKind(const Json& value);

[[noreturn]] void failRead(std::string_view expected, const Json& found);

}  // namespace tandrell::core::models
