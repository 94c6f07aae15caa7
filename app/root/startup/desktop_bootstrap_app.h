#pragma once

#include "platform/async/lifetime.h"
#include "root/startup/app_root.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>

class QStackedLayout;

namespace tandrell::shell {

class DesktopLoadingScreen;

// How long the loading view waits for the root's first translations before showing it anyway.
inline constexpr std::chrono::milliseconds kFirstTranslationsLimit{10'000};

// How long the start frame waits for the loading view's first paint before it starts the bootstrap anyway
// (a window that is never exposed still gets its services).
inline constexpr std::chrono::milliseconds kLoadingPaintWait{500};

// The first view of the process: the loading view while the bootstrap runs (at most its limit), then the
// root of the interface, once and for good. The bootstrap starts once, after the loading view's first paint.
class DesktopBootstrapApp : public QWidget {
    Q_OBJECT
public:
    struct Options {
        std::function<QCoro::Task<void>()> bootstrap;             // empty: bootstrapTandrell
        std::chrono::milliseconds bootstrapLimit{};               // kBootstrapLimit when zero
        std::function<std::optional<bool>()> configuredDarkMode;  // empty: the app configuration's
        std::function<QCoro::Task<void>(std::optional<bool>)> syncBackground;  // empty: the window's
        std::function<App*(QWidget* parent)> buildRoot;                        // empty: buildRootApp
        std::chrono::milliseconds firstTranslationsLimit = kFirstTranslationsLimit;
        std::chrono::milliseconds dotInterval{};       // the loading text's when zero
        std::chrono::milliseconds loadingPaintWait{};  // kLoadingPaintWait when zero
    };

    explicit DesktopBootstrapApp(QWidget* parent = nullptr);
    DesktopBootstrapApp(Options options, QWidget* parent);

    DesktopLoadingScreen* loadingScreen() const { return loading_; }
    // The root, absent while loading.
    App* root() const { return root_; }

Q_SIGNALS:
    void rootShown();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void startOnce();
    QCoro::Task<void> start();
    QCoro::Task<void> runBootstrap();
    void showRoot(App* root);

    Options options_;
    QStackedLayout* stack_ = nullptr;
    DesktopLoadingScreen* loading_ = nullptr;
    QPointer<App> root_;
    bool shown_ = false;
    bool started_ = false;
    platform::async::Lifetime lifetime_;
};

}  // namespace tandrell::shell
