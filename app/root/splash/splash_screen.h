#pragma once

#include <QPointer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace platform::ui {
class Router;
}  // namespace platform::ui
namespace tandrell::core {
class LoggerRepository;
}  // namespace tandrell::core

namespace tandrell::shell {

class SplashDecision;

// The page at "/": the logo, the call-routing listener and a spinner while the first routes are decided;
// then the decided stack replaces it.
class SplashScreen : public QWidget {
    Q_OBJECT
public:
    // Later routes of the stack follow the previous step after this delay.
    static constexpr std::chrono::milliseconds kStepDelay{10};

    // `decision` is called once after the first frame, when the collaborators are read; `callRouting`
    // builds the call-routing listener placed under the logo (an invisible placeholder when not given).
    SplashScreen(std::function<std::shared_ptr<SplashDecision>()> decision, core::LoggerRepository& logger,
                 std::function<QWidget*()> callRouting = {}, QWidget* parent = nullptr);

    bool applied() const { return applied_; }

Q_SIGNALS:
    void stackApplied(const std::vector<QString>& stack);

private:
    void start();
    void apply(const std::vector<QString>& stack);

    std::function<std::shared_ptr<SplashDecision>()> makeDecision_;
    core::LoggerRepository& logger_;
    QPointer<platform::ui::Router> router_;
    bool applied_ = false;
};

// Replaces the top page with the first route and pushes each later one after `stepDelay`.
void applyRouteStack(platform::ui::Router& router, const std::vector<QString>& stack,
                     core::LoggerRepository& logger,
                     std::chrono::milliseconds stepDelay = SplashScreen::kStepDelay);

}  // namespace tandrell::shell
