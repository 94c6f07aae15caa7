/*
 * Drives a top-level QWidget for the plugin and watches it through an event filter. Commands go
 * straight to the widget; the Qt events that follow come back through eventFilter, which reports
 * them to the sink by their contract names. The stored background colour and close setting take
 * effect only in that filter. Apart from construction, destruction and available(), the methods
 * need a live window, which the plugin checks before it runs a handler.
 */
#include "qt_window_port.h"

#include <QBuffer>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QImageReader>
#include <QPainter>
#include <QScreen>
#include <QWindowStateChangeEvent>

#include "window_manager/channel_contract.h"

namespace platform::window_manager {

QtWindowPort::QtWindowPort(QWidget* window) : window_(window) {
    if (window != nullptr) {
        window->installEventFilter(this);
    }
}

QtWindowPort::~QtWindowPort() {
    // The QPointer is null if the window was destroyed first, and then there is no filter to
    // remove.
    if (window_) {
        window_->removeEventFilter(this);
    }
}

void QtWindowPort::applyOptions(const WindowOptions& options) {
    // The minimum comes before the size because resize is held to the current minimum: going from
    // a minimum width of 800 to 400 with a width of 600 would otherwise stop at 800. If only one
    // minimum is given, the other is reset to 0.
    if (options.minimumWidth || options.minimumHeight) {
        window_->setMinimumSize(options.minimumWidth.value_or(0), options.minimumHeight.value_or(0));
    }
    if (options.width || options.height) {
        window_->resize(options.width.value_or(window_->width()), options.height.value_or(window_->height()));
    }
    if (options.title) {
        window_->setWindowTitle(QString::fromStdString(*options.title));
    }
    if (options.backgroundColor) {
        setBackgroundColor(*options.backgroundColor);
    }
    // Qt hides a widget when its window flags change, so the flag is touched only when the value
    // differs.
    if (options.skipTaskbar && *options.skipTaskbar != window_->windowFlags().testFlag(Qt::Tool)) {
        // A tool window stays off the task bar.
        window_->setWindowFlag(Qt::Tool, *options.skipTaskbar);
    }
    // Last, because the position is worked out from the size set above.
    if (options.center) {
        center();
    }
}

void QtWindowPort::center() {
    QScreen* screen = window_->screen() != nullptr ? window_->screen() : QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        return;
    }
    // The frame includes the title bar and borders, and move() places the frame's corner. On an
    // available area of 1920 by 1040 at the origin the centre is (959, 519), so an 800 by 600
    // frame goes to (560, 220).
    QRect frame = window_->frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    window_->move(frame.topLeft());
}

void QtWindowPort::show() {
    window_->show();
}

void QtWindowPort::hide() {
    window_->hide();
}

void QtWindowPort::focus() {
    if (window_->isMinimized()) {
        // Clears only the minimised bit, so a maximised window comes back maximised.
        window_->setWindowState(window_->windowState() & ~Qt::WindowMinimized);
    }
    window_->show();
    window_->raise();
    window_->activateWindow();
}

void QtWindowPort::minimize() {
    window_->showMinimized();
}

bool QtWindowPort::isFocused() const {
    return window_->isActiveWindow();
}

bool QtWindowPort::isVisible() const {
    // Qt counts a minimised window as visible, so this can be true together with isMinimized.
    return window_->isVisible();
}

bool QtWindowPort::isMinimized() const {
    return window_->isMinimized();
}

void QtWindowPort::setBackgroundColor(uint32_t argb) {
    background_ = QColor::fromRgba(argb);
    window_->update();
}

bool QtWindowPort::setIcon(const std::vector<uint8_t>& ico) {
    QByteArray bytes(reinterpret_cast<const char*>(ico.data()), qsizetype(ico.size()));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "ico");
    QIcon icon;
    // An icon file can hold several sizes, and each is added to the one QIcon. An unreadable image
    // ends the loop but keeps those already read; if there were none, the current window icon
    // stays.
    for (QImage image = reader.read(); !image.isNull(); image = reader.read()) {
        icon.addPixmap(QPixmap::fromImage(image));
        if (!reader.jumpToNextImage()) {
            break;
        }
    }
    if (icon.isNull()) {
        return false;
    }
    window_->setWindowIcon(icon);
    return true;
}

bool QtWindowPort::eventFilter(QObject* watched, QEvent* event) {
    if (watched != window_) {
        return false;
    }
    switch (event->type()) {
        case QEvent::Close:
            if (preventClose_) {
                // Ignoring the event keeps the window open, and returning true stops it from
                // reaching the widget. The parameter does not hide the contract's event namespace,
                // as lookup before :: skips variables.
                event->ignore();
                report(event::kClose);
                return true;
            }
            break;
        case QEvent::Show:
            // Spontaneous show and hide events come from the window system, for example on
            // minimising, and are left to the state change case.
            if (!event->spontaneous()) {
                report(event::kShow);
            }
            break;
        case QEvent::Hide:
            if (!event->spontaneous()) {
                report(event::kHide);
            }
            break;
        case QEvent::WindowStateChange: {
            bool was = static_cast<QWindowStateChangeEvent*>(event)->oldState().testFlag(Qt::WindowMinimized);
            bool is = window_->isMinimized();
            // Other state changes arrive here too: maximising a normal window gives false for both
            // and reports nothing.
            if (is != was) {
                report(is ? event::kMinimize : event::kRestore);
            }
            break;
        }
        case QEvent::Paint:
            // A transparent background adds nothing: the engine's view paints the whole window.
            if (background_.alpha() != 0) {
                // The filter runs before the widget's own paintEvent, so the colour lies beneath.
                // The painter must end in this block, since a widget takes only one active painter
                // at a time.
                QPainter painter(window_);
                painter.fillRect(window_->rect(), background_);
            }
            break;
        case QEvent::WindowActivate:
            report(event::kFocus);
            break;
        case QEvent::WindowDeactivate:
            report(event::kBlur);
            break;
        default:
            break;
    }
    return false;
}

void QtWindowPort::report(const char* event) const {
    // The sink is empty until the plugin sets it and again after the plugin clears it; events in
    // those times are dropped.
    if (sink_) {
        sink_(event);
    }
}

}  // namespace platform::window_manager
