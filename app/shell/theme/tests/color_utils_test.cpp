/*
 * Pins the name hash and the colours derived from it to fixed values, so that a change to the
 * algorithm which would recolour existing names shows up. The HSL conversion is also tested alone,
 * at the start of each 60 degree sector.
 */
#include "shell/theme/color_utils.h"

#include <gtest/gtest.h>

namespace tandrell::shell {
namespace {

struct NameCase {
    const char16_t* name;
    std::uint32_t hash;
    QRgb colour;
};

TEST(ColorUtilsTest, ColourFromUsernameGivesTheWorkedValues) {
    // The empty name runs no hash step, so its hash is the starting value itself and it still gets
    // a colour.
    const NameCase cases[] = {
        {u"abc", 0x1A47E90Bu, 0xFF431DED},
        {u"", 0x811C9DC5u, 0xFFF0F330},
        {u"A", 0xC40BF6CCu, 0xFFFD3D0D},
        // Outside the Basic Multilingual Plane: both surrogate units are hashed, one after the other.
        {u"\U0001F600 Zo\u00EB", 0x09DD1DF0u, 0xFF0EE2F1},
    };
    for (const NameCase& c : cases) {
        const QString name = QString::fromUtf16(c.name);
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(ColorUtils::usernameHash(name), c.hash);
        EXPECT_EQ(ColorUtils::colorFromUsername(name).rgba(), c.colour);
        // The copy shows that the result depends on the name's text and not on the string object.
        EXPECT_EQ(ColorUtils::colorFromUsername(name), ColorUtils::colorFromUsername(QString(name)));
    }
}

TEST(ColorUtilsTest, HslCoversEverySectorAndStaysOpaque) {
    struct HslCase {
        double hue, saturation, lightness;
        QRgb colour;
    };
    // The last row repeats the hue, saturation and lightness that "abc" produces, which ties this
    // table to the one above.
    const HslCase cases[] = {
        {0, 1, 0.5, 0xFFFF0000},       {60, 1, 0.5, 0xFFFFFF00},  {120, 1, 0.5, 0xFF00FF00},
        {180, 1, 0.5, 0xFF00FFFF},     {240, 1, 0.5, 0xFF0000FF}, {300, 1, 0.5, 0xFFFF00FF},
        {359, 0, 0.5, 0xFF808080},  // no saturation: grey, 127.5 rounded up
        {251, 0.85, 0.52, 0xFF431DED},
    };
    for (const HslCase& c : cases) {
        SCOPED_TRACE(c.hue);
        EXPECT_EQ(ColorUtils::hslToColor(c.hue, c.saturation, c.lightness).rgba(), c.colour);
    }
}

}  // namespace
}  // namespace tandrell::shell
