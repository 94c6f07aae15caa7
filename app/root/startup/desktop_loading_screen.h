#pragma once

#include <QLabel>

#include "platform/ui/theme_controller.h"

#include <QTimer>
#include <QWidget>

#include <chrono>

namespace platform::ui {
class CircularSpinner;
}  // namespace platform::ui

namespace tandrell::shell {

// The built-in "getting there" text followed by zero to three dots, one more every interval.
class AnimatedGettingThereText : public QLabel {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kDotInterval{450};

    explicit AnimatedGettingThereText(QWidget* parent = nullptr,
                                      std::chrono::milliseconds interval = kDotInterval);
    int dots() const { return dots_; }

Q_SIGNALS:
    void dotsChanged(int dots);

private:
    void advance();
    void render();

    QTimer timer_;
    int dots_ = 0;
};

// The loading view of the start frame, light or dark after the operating system (not the configuration). It
// follows the system's changes while it is shown, blending over 200 ms.
class DesktopLoadingScreen : public QWidget {
    Q_OBJECT
public:
    // An empty clock reads a monotonic one; tests give their own and tick the blend.
    explicit DesktopLoadingScreen(
        QWidget* parent = nullptr,
        std::chrono::milliseconds dotInterval = AnimatedGettingThereText::kDotInterval,
        platform::ui::ThemeController::Clock clock = {});

    // The side the view is on or blending towards.
    bool dark() const { return theme_.dark(); }
    AnimatedGettingThereText* text() const { return text_; }
    platform::ui::ThemeController& theme() { return theme_; }
    // Shows the light or the dark look at once.
    void setDark(bool dark);

private:
    void applyBlend(double progress);

    platform::ui::ThemeController theme_;
    QLabel* logo_ = nullptr;
    platform::ui::CircularSpinner* spinner_ = nullptr;
    AnimatedGettingThereText* text_ = nullptr;
};

}  // namespace tandrell::shell
