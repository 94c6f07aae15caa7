/*
 * Translates between Windows-style virtual-key codes and X keysyms without touching a display or
 * keeping any state. Each direction tries arithmetic on contiguous ranges first, then scans one
 * shared constant table, and returns 0 when nothing matches. Callers must therefore treat 0 as no
 * mapping.
 */
#include "x11_keysyms.h"

#include <X11/XF86keysym.h>
#include <X11/keysym.h>

#include <array>

namespace veltrac_plugin {
namespace {

// No vk appears twice in the table, but a keysym may, so entry order affects only the keysym-to-vk
// lookup.
struct Pair {
    unsigned vk;
    unsigned long keysym;
};

// First match wins in both directions, so generic modifiers come after the left-hand ones.
constexpr std::array kPairs{
    Pair{0x08, XK_BackSpace},
    Pair{0x09, XK_Tab},
    Pair{0x0D, XK_Return},
    Pair{0xA0, XK_Shift_L},
    Pair{0xA1, XK_Shift_R},
    Pair{0xA2, XK_Control_L},
    Pair{0xA3, XK_Control_R},
    Pair{0xA4, XK_Alt_L},
    Pair{0xA5, XK_Alt_R},
    Pair{0x10, XK_Shift_L},
    Pair{0x11, XK_Control_L},
    Pair{0x12, XK_Alt_L},
    Pair{0x14, XK_Caps_Lock},
    Pair{0x1B, XK_Escape},
    Pair{0x20, XK_space},
    Pair{0x21, XK_Prior},
    Pair{0x22, XK_Next},
    Pair{0x23, XK_End},
    Pair{0x24, XK_Home},
    Pair{0x25, XK_Left},
    Pair{0x26, XK_Up},
    Pair{0x27, XK_Right},
    Pair{0x28, XK_Down},
    Pair{0x2C, XK_Print},
    Pair{0x2D, XK_Insert},
    Pair{0x2E, XK_Delete},
    Pair{0x5B, XK_Super_L},
    Pair{0x5C, XK_Super_R},
    Pair{0x5D, XK_Menu},
    Pair{0x6F, XK_KP_Divide},
    Pair{0x90, XK_Num_Lock},
    Pair{0xA6, XF86XK_Back},
    Pair{0xAD, XF86XK_AudioMute},
    Pair{0xAE, XF86XK_AudioLowerVolume},
    Pair{0xAF, XF86XK_AudioRaiseVolume},
    Pair{0xBA, XK_semicolon},
    Pair{0xBB, XK_equal},
    Pair{0xBC, XK_comma},
    Pair{0xBD, XK_minus},
    Pair{0xBE, XK_period},
    Pair{0xBF, XK_slash},
    Pair{0xC0, XK_grave},
    Pair{0xDB, XK_bracketleft},
    Pair{0xDC, XK_backslash},
    Pair{0xDD, XK_bracketright},
    Pair{0xDE, XK_apostrophe},
};

}  // namespace

unsigned long keysymForVirtualKey(unsigned vk) {
    if (vk >= 0x41 && vk <= 0x5A) {
        // Letters are consecutive in both sets: 0x43 is 2 past 0x41, giving XK_c.
        return XK_a + (vk - 0x41);
    }
    if (vk >= 0x30 && vk <= 0x39) {
        return XK_0 + (vk - 0x30);
    }
    if (vk >= 0x70 && vk <= 0x7B) {
        // Covers F1 to F12: 0x74 gives XK_F1 + 4, which is XK_F5.
        return XK_F1 + (vk - 0x70);
    }
    for (const Pair& p : kPairs) {
        if (p.vk == vk) {
            return p.keysym;
        }
    }
    return 0;
}

unsigned virtualKeyForKeysym(unsigned long keysym) {
    // Only small letters match; XK_A falls through every test and yields 0.
    if (keysym >= XK_a && keysym <= XK_z) {
        return 0x41 + static_cast<unsigned>(keysym - XK_a);
    }
    if (keysym >= XK_0 && keysym <= XK_9) {
        return 0x30 + static_cast<unsigned>(keysym - XK_0);
    }
    // XK_Shift_L stops at 0xA0 and never reaches the generic 0x10, so 0x10 does not survive a
    // round trip.
    for (const Pair& p : kPairs) {
        if (p.keysym == keysym) {
            return p.vk;
        }
    }
    return 0;
}

}  // namespace veltrac_plugin
