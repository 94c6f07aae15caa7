/*
 * Shows the splash page, has the first routes decided and puts them on the router. A hook after
 * the first frame runs start(), which builds the decision and spawns the wait for it; the stack
 * comes back through a callback that logs it, applies it and then tells the decision. The first
 * route replaces the top page, and later ones are pushed by timers. The page or the router can be
 * destroyed during these waits, so both are held through QPointer and checked before use.
 */
#include "root/splash/splash_screen.h"

#include "core/logging/logger_repository.h"
#include "platform/async/spawn.h"
#include "platform/ui/circular_spinner.h"
#include "platform/ui/frame_hooks.h"
#include "platform/ui/router.h"
#include "root/splash/splash_decision.h"
#include "shell/widgets/app_logo.h"

#include <QTimer>
#include <QVBoxLayout>

namespace tandrell::shell {

namespace {

// A free function with by-value parameters: the decision and the callback live in the coroutine's
// frame, so the wait does not depend on the page. A stack that arrives after the page is gone is
// dropped.
QCoro::Task<void> decideThenApply(std::shared_ptr<SplashDecision> decision, QPointer<SplashScreen> screen,
                                  std::function<void(std::vector<QString>)> apply) {
    QCoro::Task<std::vector<QString>> running = decision->run();
    std::vector<QString> stack = co_await running;
    if (screen) {
        apply(std::move(stack));
    }
}

}  // namespace

SplashScreen::SplashScreen(std::function<std::shared_ptr<SplashDecision>()> decision,
                           core::LoggerRepository& logger, std::function<QWidget*()> callRouting,
                           QWidget* parent)
    : QWidget(parent), makeDecision_(std::move(decision)), logger_(logger) {
    auto* layout = new QVBoxLayout(this);
    layout->addStretch();
    layout->addWidget(new AppLogo(120, 35, false, this), 0, Qt::AlignHCenter);
    QWidget* routing = callRouting ? callRouting() : nullptr;
    // An unset factory and one that returns null end the same way: a zero-size widget takes the
    // place.
    if (routing == nullptr) {
        routing = new QWidget(this);
        routing->setObjectName(QStringLiteral("CallInAppRouting"));
        routing->setFixedSize(0, 0);
    }
    routing->setParent(this);
    layout->addWidget(routing, 0, Qt::AlignHCenter);
    layout->addSpacing(20);
    layout->addWidget(new platform::ui::CircularSpinner(palette().color(QPalette::Highlight), 4.0, 36, this),
                      0, Qt::AlignHCenter);
    layout->addStretch();
    platform::ui::FrameHooks::afterFirstFrame(this, [this] { start(); });
}

void SplashScreen::start() {
    router_ = platform::ui::Router::of(this);
    std::shared_ptr<SplashDecision> decision = makeDecision_();
    QPointer<SplashScreen> self(this);
    std::function<void(std::vector<QString>)> apply = [self, decision](std::vector<QString> stack) {
        if (self) {
            decision->logApplying();
            self->apply(stack);
            decision->stackApplied();
        }
    };
    platform::async::spawn(decideThenApply(decision, self, apply), "[Splash] decision");
}

void SplashScreen::apply(const std::vector<QString>& stack) {
    // An empty stack leaves the splash in place and emits nothing; a second stack is ignored.
    if (applied_ || stack.empty()) {
        return;
    }
    applied_ = true;
    if (router_) {
        applyRouteStack(*router_, stack, logger_);
    }
    Q_EMIT stackApplied(stack);
}

void applyRouteStack(platform::ui::Router& router, const std::vector<QString>& stack,
                     core::LoggerRepository& logger, std::chrono::milliseconds stepDelay) {
    if (stack.empty()) {
        return;
    }
    platform::async::spawn(router.replace(stack.front()), "[Splash] first route");
    QPointer<platform::ui::Router> target(&router);
    for (std::size_t i = 1; i < stack.size(); ++i) {
        const QString route = stack[i];
        // The delay grows with the index, which keeps the order: at 10 ms a step, routes 1 and 2
        // follow after 10 and 20 ms. The logger is captured by reference and must outlive these
        // timers.
        QTimer::singleShot(stepDelay * static_cast<int>(i), &router, [target, route, &logger] {
            if (!target) {
                return;
            }
            logger.info("🟢 Pushing route: " + route.toStdString());
            platform::async::spawn(target->push(route), "[Splash] next route");
        });
    }
}

}  // namespace tandrell::shell
