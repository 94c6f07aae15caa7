// Reads the option map of "setOptions"; a member of the wrong kind is refused, not guessed.
#pragma once

#include <stdexcept>

#include "ue/channels/encodable_value.h"
#include "window_manager/window_port.h"

namespace platform::window_manager {

class InvalidArgumentError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// Throws InvalidArgumentError naming the first bad member.
WindowOptions readWindowOptions(const ue::EncodableValue& arguments);
// An int32 or int64 that fits 0xAARRGGBB.
uint32_t readColor(const ue::EncodableValue& value, const char* what);

}  // namespace platform::window_manager
