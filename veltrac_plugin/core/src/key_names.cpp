/*
 * Maps key names and modifier names to virtual-key codes and tells which codes need the
 * extended-key flag. Both name lookups ignore ASCII case and give 0 for a name they do not know,
 * so callers can test for 0. A key name is tried in the fixed table first, then as a single letter
 * or digit, and last through the port's keyboard layout.
 */
#include "veltrac/key_names.h"

#include <array>
#include <string>

#include "veltrac/input_port.h"

namespace veltrac_plugin {
namespace {

struct NamedKey {
    std::string_view name;
    uint16_t vk;
};

// Names must be in lower case here, since they are compared with a lowercased name. del goes with
// backspace, while delete is the forward one.
constexpr std::array kNamedKeys{
    NamedKey{"backspace", 0x08},
    NamedKey{"del", 0x08},
    NamedKey{"delete", 0x2E},
    NamedKey{"forwarddelete", 0x2E},
    NamedKey{"forward_delete", 0x2E},
    NamedKey{"enter", 0x0D},
    NamedKey{"return", 0x0D},
    NamedKey{"tab", 0x09},
    NamedKey{"escape", 0x1B},
    NamedKey{"esc", 0x1B},
    NamedKey{"space", 0x20},
    NamedKey{"arrowup", 0x26},
    NamedKey{"up", 0x26},
    NamedKey{"arrowdown", 0x28},
    NamedKey{"down", 0x28},
    NamedKey{"arrowleft", 0x25},
    NamedKey{"left", 0x25},
    NamedKey{"arrowright", 0x27},
    NamedKey{"right", 0x27},
    NamedKey{"home", 0x24},
    NamedKey{"end", 0x23},
    NamedKey{"pageup", 0x21},
    NamedKey{"page_up", 0x21},
    NamedKey{"pagedown", 0x22},
    NamedKey{"page_down", 0x22},
    NamedKey{"insert", 0x2D},
    NamedKey{"capslock", 0x14},
    NamedKey{"caps_lock", 0x14},
    NamedKey{"f1", 0x70},
    NamedKey{"f2", 0x71},
    NamedKey{"f3", 0x72},
    NamedKey{"f4", 0x73},
    NamedKey{"f5", 0x74},
    NamedKey{"f6", 0x75},
    NamedKey{"f7", 0x76},
    NamedKey{"f8", 0x77},
    NamedKey{"f9", 0x78},
    NamedKey{"f10", 0x79},
    NamedKey{"f11", 0x7A},
    NamedKey{"f12", 0x7B},
    NamedKey{"volumeup", 0xAF},
    NamedKey{"volume_up", 0xAF},
    NamedKey{"volumedown", 0xAE},
    NamedKey{"volume_down", 0xAE},
    NamedKey{"mute", 0xAD},
    NamedKey{"volumemute", 0xAD},
    NamedKey{"volume_mute", 0xAD},
};

// Changes only A to Z, so the result does not depend on the locale and the UTF-8 bytes of other
// characters stay as they are.
std::string lowercase(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

}  // namespace

uint16_t keyNameToVirtualKey(std::string_view name, InputPort& port) {
    const std::string key = lowercase(name);
    for (const NamedKey& entry : kNamedKeys) {
        if (entry.name == key) {
            return entry.vk;
        }
    }
    // An empty name ends here, and so does a single non-ASCII character, which takes several bytes
    // in UTF-8.
    if (key.size() != 1) {
        return 0;
    }
    const char c = key[0];
    if (c >= 'a' && c <= 'z') {
        // Letter codes run in order from 0x41: c gives 2 + 0x41 = 0x43.
        return static_cast<uint16_t>(c - 'a' + 0x41);
    }
    if (c >= '0' && c <= '9') {
        return static_cast<uint16_t>(c);
    }
    const int16_t scan = port.vkKeyScan(c);
    if (scan == -1 || (scan & 0xFF) == 0xFF) {
        return 0;
    }
    return static_cast<uint16_t>(scan & 0xFF);
}

bool isExtendedKey(uint16_t vk) {
    // The first range takes in the table's page, home, end and arrow keys, the second its insert
    // and delete.
    return (vk >= 0x21 && vk <= 0x28) || (vk >= 0x2C && vk <= 0x2E) || (vk >= 0x5B && vk <= 0x5D) ||
           vk == 0x6F || vk == 0x90 || vk == 0xA3 || vk == 0xA5;
}

uint16_t modifierNameToVirtualKey(std::string_view name) {
    const std::string key = lowercase(name);
    if (key == "ctrl" || key == "control") {
        return 0xA2;
    }
    if (key == "shift") {
        return 0x10;
    }
    if (key == "alt") {
        return 0x12;
    }
    if (key == "meta" || key == "win" || key == "command" || key == "cmd") {
        return 0x5B;
    }
    return 0;
}

}  // namespace veltrac_plugin
