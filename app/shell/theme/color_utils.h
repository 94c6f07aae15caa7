#pragma once

#include <QtCore/QString>
#include <QtGui/QColor>

#include <cstdint>

namespace tandrell::shell {

// A stable colour per person, for avatars and names.
class ColorUtils {
public:
    ColorUtils() = delete;

    // 32-bit FNV-1a over the name's UTF-16 code units (whole units, not bytes).
    static std::uint32_t usernameHash(const QString& name);
    static QColor colorFromUsername(const QString& name);
    // Hue in degrees (0 <= hue < 360), saturation and lightness as fractions; an opaque colour.
    static QColor hslToColor(double hue, double saturation, double lightness);
};

}  // namespace tandrell::shell
