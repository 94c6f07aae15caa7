// Logical pixels to physical pixels at a monitor's DPI (96 DPI is scale 1).
#pragma once

namespace tandrell::win32 {

constexpr unsigned kBaseDpi = 96;

// Scaled by DPI / 96 and cut toward zero, as the window's origin and size are.
constexpr int ScaleForDpi(int logical, unsigned dpi) {
    return static_cast<int>(logical * (static_cast<double>(dpi) / kBaseDpi));
}

}  // namespace tandrell::win32
