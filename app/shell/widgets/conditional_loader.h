/*
 * Declares a widget that holds a label and a spinner side by side in a stack and shows one of them
 * at a time.
 */
#pragma once

#include <QtWidgets/QWidget>

class QStackedLayout;

namespace platform::ui {
class CircularSpinner;
}

namespace tandrell::shell {

// A button label that turns into a small white spinner while work runs.
class ConditionalLoader : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSpinnerSize = 20;
    static constexpr double kStrokeWidth = 2.0;

    explicit ConditionalLoader(QWidget* child, bool isLoading = false, QWidget* parent = nullptr);

    // Only selects the visible page, so repeated calls with the same value are harmless.
    void setLoading(bool isLoading);
    bool isLoading() const { return isLoading_; }
    QWidget* child() const { return child_; }
    platform::ui::CircularSpinner* spinner() const { return spinner_; }

private:
    // Adding it to the stack makes it a Qt child of this widget, which then deletes it.
    QWidget* child_;
    platform::ui::CircularSpinner* spinner_;
    QWidget* spinnerBox_;
    QStackedLayout* stack_;
    bool isLoading_ = false;
};

}  // namespace tandrell::shell
