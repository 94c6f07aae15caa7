#pragma once

#include <QLabel>

namespace platform::ui {
class CircularSpinner;
}  // namespace platform::ui
#include <QTimer>
#include <QWidget>

#include <chrono>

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

// The loading view of the start frame, light or dark after the operating system (not the configuration).
class DesktopLoadingScreen : public QWidget {
    Q_OBJECT
public:
    explicit DesktopLoadingScreen(QWidget* parent = nullptr, std::chrono::milliseconds dotInterval =
                                                                 AnimatedGettingThereText::kDotInterval);

    bool dark() const { return dark_; }
    AnimatedGettingThereText* text() const { return text_; }
    void setDark(bool dark);

private:
    bool dark_ = false;
    QLabel* logo_ = nullptr;
    platform::ui::CircularSpinner* spinner_ = nullptr;
    AnimatedGettingThereText* text_ = nullptr;
};

}  // namespace tandrell::shell
