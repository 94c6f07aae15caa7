#pragma once

#include <cstdint>
#include <string_view>

namespace veltrac {

class InputPort;

// Virtual-key code for a key name (case-insensitive); 0 when the name names no key.
uint16_t KeyNameToVirtualKey(std::string_view name, InputPort& port);

// Keys that the keyboard sends with the extended-key flag.
bool IsExtendedKey(uint16_t vk);

// Virtual-key code of a modifier name (case-insensitive); 0 for other names.
uint16_t modifierNameToVirtualKey(std::string_view name);

}  // namespace veltrac
