#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "ue/channels/encodable_value.h"

namespace veltrac {

// Readers of a call's arguments. Arguments that are not a map, missing keys and values of another
// type read as the default. The commands come from a remote party, so NaN, infinities and numbers
// outside the 32-bit range read as the default too.
double GetDoubleArg(const ue::EncodableValue* arguments, std::string_view key, double fallback);
int GetIntArg(const ue::EncodableValue* arguments, std::string_view key, int fallback);
std::string GetStringArg(const ue::EncodableValue* arguments, std::string_view key);
std::vector<std::string> GetStringListArg(const ue::EncodableValue* arguments, std::string_view key);

// A real pixel value (after any arithmetic on it) as an integer: truncated, kept inside 32 bits.
int toPixel(double value);

}  // namespace veltrac
