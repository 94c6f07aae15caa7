/*
 * Checks how SystemBrightness turns the portal's colour-scheme number into dark, light or no
 * answer, and how it follows the application palette when that is its source.
 */
#include "platform/ui/system_brightness.h"

#include <gtest/gtest.h>
#include <QtGui/QGuiApplication>
#include <QtGui/QPalette>
#include <QtTest/QSignalSpy>

namespace platform::ui {
namespace {

// An undecided 0 and an unlisted 7 both give no answer instead of counting as light.
TEST(SystemBrightnessTest, PortalColourSchemeValues) {
    EXPECT_EQ(SystemBrightness::darkFromColorScheme(1), true);
    EXPECT_EQ(SystemBrightness::darkFromColorScheme(2), false);
    EXPECT_EQ(SystemBrightness::darkFromColorScheme(0), std::nullopt);
    EXPECT_EQ(SystemBrightness::darkFromColorScheme(7), std::nullopt);
}

// The test runs without a session bus, so the palette decides.
TEST(SystemBrightnessTest, WithoutThePortalFollowsTheApplicationPalette) {
    const QPalette original = QGuiApplication::palette();
    SystemBrightness brightness;
    ASSERT_EQ(brightness.source(), SystemBrightness::Source::palette);
    QSignalSpy changes(&brightness, &SystemBrightness::changed);
    QPalette dark = original;
    dark.setColor(QPalette::Window, QColor(0x20, 0x20, 0x20));
    QGuiApplication::setPalette(dark);
    // The signal may already have come during setPalette; wait only notices later ones and would
    // then time out, so the count is looked at first.
    ASSERT_TRUE(changes.count() > 0 || changes.wait(2000));
    EXPECT_TRUE(brightness.isDark());
    EXPECT_EQ(changes.takeLast().at(0).toBool(), true);
    QPalette light = original;
    light.setColor(QPalette::Window, QColor(0xF0, 0xF0, 0xF0));
    QGuiApplication::setPalette(light);
    ASSERT_TRUE(changes.count() > 0 || changes.wait(2000));
    EXPECT_FALSE(brightness.isDark());
    QGuiApplication::setPalette(original);
}

}  // namespace
}  // namespace platform::ui
