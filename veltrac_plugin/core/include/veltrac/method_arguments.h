#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "ue/channels/encodable_value.h"

namespace veltrac_plugin {

// Readers of a call's arguments. Arguments that are not a map, missing keys and values of another
// type read as the default. The commands come from a remote party, so NaN reads as the default too.
// Reals are pixel values: one past the 32-bit range (infinities included) reads as the range's end it
// lies beyond. Integers are counts and durations: a real outside the 32-bit range reads as the default.
double getDoubleArg(const ue::EncodableValue* arguments, std::string_view key, double fallback);
int getIntArg(const ue::EncodableValue* arguments, std::string_view key, int fallback);
std::string getStringArg(const ue::EncodableValue* arguments, std::string_view key);
std::vector<std::string> getStringListArg(const ue::EncodableValue* arguments, std::string_view key);

// A real pixel value (after any arithmetic on it) as an integer: truncated, kept inside 32 bits.
int toPixel(double value);

}  // namespace veltrac_plugin
