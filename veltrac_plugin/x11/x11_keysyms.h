#pragma once

#include <cstdint>

namespace veltrac_plugin {

// The X keysym of a virtual key (letters as small letters); 0 when there is none.
unsigned long keysymForVirtualKey(unsigned vk);
// The virtual key of an unshifted keysym; 0 when there is none.
unsigned virtualKeyForKeysym(unsigned long keysym);

}  // namespace veltrac_plugin
