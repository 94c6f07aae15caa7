// The Qt engine: the application library's interface lives in one root widget on Qt's main loop.
#pragma once

#include <QObject>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "../engine/engine_base.h"

namespace ue::qt {

// Runs the engine's queue when Qt's loop hands it the wake event.
class QueueDispatcher : public QObject {
public:
    explicit QueueDispatcher(ue::engine::TaskQueue& queue) : queue_(queue) {}
    void wake();
    bool event(QEvent* event) override;

private:
    ue::engine::TaskQueue& queue_;
};

// Sees the root view's paint events, so that a frame counts once it is completely drawn.
class PaintWatcher : public QObject {
public:
    explicit PaintWatcher(std::function<void()> painted) : painted_(std::move(painted)) {}
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void()> painted_;
};

class QtEngine : public UeEngine {
public:
    QtEngine(int width, int height, const UeProject& project, UeAppMain appMain);
    ~QtEngine() override;

    void reloadSystemFonts() override;
    void setNextFrameCallback(void (*callback)(void*), void* user) override;
    UeView* view() override { return &view_; }
    void forceRedraw() override;

private:
    void startApplication();
    void frameDrawn();

    QueueDispatcher dispatcher_;
    PaintWatcher watcher_;
    std::unique_ptr<QWidget> root_;
    UeView view_;
    UeAppMain appMain_;
    std::vector<std::string> arguments_;
    std::vector<const char*> argv_;
    void (*nextFrame_)(void*) = nullptr;
    void* nextFrameUser_ = nullptr;
};

}  // namespace ue::qt
