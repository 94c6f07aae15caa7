/*
 * Runs the widget tests under one QApplication, with the fonts installed before they start.
 */
#include "platform/ui/font_setup.h"

#include <gtest/gtest.h>
#include <QtWidgets/QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    platform::ui::FontSetup::install();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
