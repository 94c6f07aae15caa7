/*
 * Turns a name into a repeatable opaque colour. The name is hashed to 32 bits, separate parts of
 * the hash choose hue, saturation and lightness, and these are converted to RGB. No state is kept
 * between calls, so changing a constant, shift or modulus here gives existing names new colours.
 */
#include "shell/theme/color_utils.h"

#include <cmath>

namespace tandrell::shell {

namespace {

constexpr std::uint32_t kOffsetBasis = 0x811C9DC5u;
constexpr std::uint32_t kPrime = 0x01000193u;

int channel(double value) {
    // std::lround rounds halves away from zero; only the low 8 bits are kept.
    return static_cast<int>(std::lround(value * 255.0) & 0xFF);
}

}  // namespace

std::uint32_t ColorUtils::usernameHash(const QString& name) {
    std::uint32_t hash = kOffsetBasis;
    for (const QChar unit : name) {
        hash ^= unit.unicode();
        hash *= kPrime;  // unsigned arithmetic wraps modulo 2^32
    }
    return hash;
}

QColor ColorUtils::colorFromUsername(const QString& name) {
    const std::uint32_t hash = usernameHash(name);
    // Saturation lands in 0.60 to 0.99 and lightness in 0.45 to 0.64. For "abc" the hash
    // 0x1A47E90B gives hue 251, saturation 25 / 100 + 0.6 = 0.85 and lightness 7 / 100 + 0.45 =
    // 0.52.
    const double hue = static_cast<double>(hash % 360u);
    const double saturation = static_cast<double>((hash >> 8) % 40u) / 100.0 + 0.6;
    const double lightness = static_cast<double>((hash >> 16) % 20u) / 100.0 + 0.45;
    return hslToColor(hue, saturation, lightness);
}

QColor ColorUtils::hslToColor(double hue, double saturation, double lightness) {
    const double c = (1.0 - std::abs(2.0 * lightness - 1.0)) * saturation;
    double sector = std::fmod(hue / 60.0, 2.0);
    if (sector < 0.0) {
        sector += 2.0;
    }
    const double x = c * (1.0 - std::abs(sector - 1.0));
    // Adding m to all three channels makes the largest and smallest average out to the requested
    // lightness.
    const double m = lightness - c / 2.0;
    double r = 0.0;
    double g = 0.0;
    double b = 0.0;
    if (hue < 60.0) {
        r = c, g = x;
    } else if (hue < 120.0) {
        r = x, g = c;
    } else if (hue < 180.0) {
        g = c, b = x;
    } else if (hue < 240.0) {
        g = x, b = c;
    } else if (hue < 300.0) {
        r = x, b = c;
    } else {
        r = c, b = x;
    }
    return QColor(channel(r + m), channel(g + m), channel(b + m), 255);
}

}  // namespace tandrell::shell
