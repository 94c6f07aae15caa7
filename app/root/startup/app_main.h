#pragma once

#include <QCoro/QCoroTask>

#include <ue/embedding.h>

class QWidget;

namespace tandrell::shell {

class DesktopBootstrapApp;

// What the engine hands the application's entry point.
struct MainContext {
    // The engine's view: the start frame fills it.
    QWidget* rootView = nullptr;
};

// The decoded-image cache of the interface: 200 images, 50 MiB.
inline constexpr int kImageCacheEntries = 200;
inline constexpr int kImageCacheBytes = 52'428'800;

// The process's way to its first view: preference repair, media and image-cache set-up, the built-in
// translations, the main window and the tray, launch at login (not awaited), then the start frame; what the
// loading view's first frame needs (fonts, session bus, logos) is prepared on worker threads meanwhile.
// Completes when the start frame is shown.
QCoro::Task<DesktopBootstrapApp*> main(MainContext context);

// What the application library's exported entry point runs: makes `messenger` the application's messenger
// and starts `main` in `rootView` without waiting. Non-zero when there is no view to start in.
int startApplication(UeMessengerRef messenger, QWidget* rootView);

}  // namespace tandrell::shell
