// The port over the engine's own top-level QWidget window (the Linux host).
#pragma once

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include "window_manager/window_port.h"

namespace platform::window_manager {

class QtWindowPort : public QObject, public WindowPort {
public:
    explicit QtWindowPort(QWidget* window);
    ~QtWindowPort() override;

    bool available() const override { return !window_.isNull(); }
    void setEventSink(EventSink sink) override { sink_ = std::move(sink); }

    void applyOptions(const WindowOptions& options) override;
    void show() override;
    void hide() override;
    void focus() override;
    void minimize() override;
    bool isFocused() const override;
    bool isVisible() const override;
    bool isMinimized() const override;
    void setPreventClose(bool prevent) override { preventClose_ = prevent; }
    void setBackgroundColor(uint32_t argb) override;
    bool setIcon(const std::vector<uint8_t>& ico) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void report(const char* event) const;
    void center();

    QPointer<QWidget> window_;
    EventSink sink_;
    // Painted under the window's content; never put in the palette, which every view below would inherit.
    QColor background_ = Qt::transparent;
    bool preventClose_ = false;
};

}  // namespace platform::window_manager
