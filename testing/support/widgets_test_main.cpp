// The entry point of widget test programs: a QApplication with the bundled fonts, so screenshots look alike
// on every machine.
#include "platform/ui/font_setup.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    platform::ui::FontSetup::install();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
