/*
 * Creates the QApplication that widgets need and preloads the fallback translations before the
 * tests run.
 */
#include <gtest/gtest.h>

#include <QApplication>

#include "shell/i18n/fallback_translations.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    tandrell::shell::FallbackTranslations::preload();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
