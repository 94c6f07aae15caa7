/*
 * Builds the printable text and the hash of a ScreenInfo.
 */
#include "veltrac/screen_info.h"

#include <cmath>
#include <functional>
#include <sstream>

namespace tandrell::veltrac {
namespace {

std::string formatDensity(double density) {
    // NaN never equals itself, so the round-trip search below could not match it; non-finite
    // values are therefore named here.
    if (!std::isfinite(density)) {
        return std::isnan(density) ? "NaN" : (density > 0 ? "Infinity" : "-Infinity");
    }
    std::ostringstream out;
    out.precision(17);
    out << density;
    std::string text = out.str();
    // Shortest form that reads back the same value.
    for (int precision = 1; precision <= 17; ++precision) {
        // For 1.25, one digit gives "1" and two give "1.2", which read back differently; three
        // give "1.25" and end the search.
        std::ostringstream shorter;
        shorter.precision(precision);
        shorter << density;
        if (std::stod(shorter.str()) == density) {
            text = shorter.str();
            break;
        }
    }
    // A whole number such as 2 becomes "2.0", while text with an exponent stays as it is.
    if (text.find_first_of(".eEn") == std::string::npos) {
        text += ".0";
    }
    return text;
}

}  // namespace

std::string ScreenInfo::toString() const {
    return "ScreenInfo(width: " + std::to_string(width) + ", height: " + std::to_string(height) +
           ", density: " + formatDensity(density) + ")";
}

std::size_t ScreenInfo::hash() const {
    // Swapping width and height gives the same hash, so equal hashes do not prove equal screens.
    return std::hash<std::int64_t>{}(width) ^ std::hash<std::int64_t>{}(height) ^
           std::hash<double>{}(density);
}

}  // namespace tandrell::veltrac
