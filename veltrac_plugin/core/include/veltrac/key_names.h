#pragma once

#include <cstdint>
#include <string_view>

namespace veltrac_plugin {

class InputPort;

// Virtual-key code for a key name (case-insensitive); 0 when the name names no key.
uint16_t keyNameToVirtualKey(std::string_view name, InputPort& port);

// Keys that the keyboard sends with the extended-key flag.
bool isExtendedKey(uint16_t vk);

// Virtual-key code of a modifier name (case-insensitive); 0 for other names.
uint16_t modifierNameToVirtualKey(std::string_view name);

}  // namespace veltrac_plugin
