// A short text form of codec values, read from scripts and written to the log of the stub engine.
#pragma once

#include <string>

#include "ue/channels/encodable_value.h"

namespace ue::stub {

std::string formatValue(const EncodableValue& value);
// Reads one value starting at *pos (leading blanks skipped) and moves *pos past it. Throws
// std::runtime_error.
EncodableValue parseValue(const std::string& text, size_t* pos);
std::string toHex(const uint8_t* data, size_t size);
// Throws std::runtime_error on odd length or a non-hex character (blanks are skipped).
std::vector<uint8_t> fromHex(const std::string& text);

}  // namespace ue::stub
