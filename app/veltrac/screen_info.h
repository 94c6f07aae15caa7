#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tandrell::veltrac {

// The controlled screen: size in pixels and the display scale factor.
struct ScreenInfo {
    std::int64_t width = 0;
    std::int64_t height = 0;
    double density = 1.0;

    bool operator==(const ScreenInfo&) const = default;

    // "ScreenInfo(width: W, height: H, density: D)"; the density always shows a decimal point.
    std::string toString() const;
    std::size_t hash() const;
};

}  // namespace tandrell::veltrac
