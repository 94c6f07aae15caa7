#pragma once

#include "platform/ui/router.h"

#include <QApplication>
#include <QPixmap>
#include <QWidget>

#include <vector>

namespace tandrell::accounts::testkit {

inline QString screenshotPath(const QString& name) {
    return QStringLiteral(TANDRELL_SCREENSHOT_DIR) + QStringLiteral("/") + name + QStringLiteral(".png");
}

// Saves what the window shows now into the build folder's screenshots.
inline bool saveScreenshot(QWidget* window, const QString& name) {
    QApplication::processEvents();
    return window->grab().save(screenshotPath(name));
}

// The paths of the router's stack, bottom first.
inline std::vector<QString> stackPaths(const platform::ui::Router& router) {
    std::vector<QString> result;
    for (const auto& entry : router.stack()) {
        result.push_back(entry.path);
    }
    return result;
}

}  // namespace tandrell::accounts::testkit
