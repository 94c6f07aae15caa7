/*
 * Injects input on an X connection of its own and adds up the damage events that come back as
 * pixels, until a target or a deadline is reached. A window must be watched first, since without a
 * damage object no drawing is reported and the count stays 0. Each measurement drains the queue,
 * then leaves the reading and waiting to collect. The measuring methods use the display unchecked,
 * so ok must hold before they are called; driveBesideEventLoop tests it before it runs its
 * callback.
 */
#include "bench/support/x_paint_timer.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEventLoop>
#include <QtCore/QMetaObject>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <poll.h>

#include <thread>

namespace tandrell::bench {

using Clock = std::chrono::steady_clock;

struct XPaintTimer::X {
    Display* display = nullptr;
    int damageEvent = 0;
    bool extensions = false;
    Damage damage = 0;
};

XPaintTimer::XPaintTimer() : x_(std::make_unique<X>()) {
    x_->display = XOpenDisplay(nullptr);
    if (!x_->display)
        return;
    int event = 0, error = 0, major = 0, minor = 0;
    int damageError = 0;
    x_->extensions = XTestQueryExtension(x_->display, &event, &error, &major, &minor) &&
                     XDamageQueryExtension(x_->display, &x_->damageEvent, &damageError);
}

XPaintTimer::~XPaintTimer() {
    if (!x_->display)
        return;
    if (x_->damage)
        XDamageDestroy(x_->display, x_->damage);
    XCloseDisplay(x_->display);
}

bool XPaintTimer::ok() const {
    return x_->display && x_->extensions;
}

void XPaintTimer::watch(unsigned long window) {
    // One window is watched at a time: the earlier damage object goes, or its events would be
    // counted too.
    if (x_->damage)
        XDamageDestroy(x_->display, x_->damage);
    // Every drawing call reports its rectangle; nothing needs to be subtracted.
    x_->damage = XDamageCreate(x_->display, window, XDamageReportRawRectangles);
    XSync(x_->display, False);
    drain();
}

void XPaintTimer::pointTo(int x, int y) {
    XTestFakeMotionEvent(x_->display, -1, x, y, CurrentTime);
    XSync(x_->display, False);
}

// Forgets what was drawn before now: the server has sent every damage event of earlier drawing once the
// round trip is back.
void XPaintTimer::drain() {
    XSync(x_->display, False);
    while (XPending(x_->display) > 0) {
        XEvent event;
        XNextEvent(x_->display, &event);
    }
}

// Adds up the pixels drawn until `until`, or until `enough` of them (0: no such end).
long XPaintTimer::collect(Clock::time_point until, long enough) {
    long pixels = 0;
    const int fd = ConnectionNumber(x_->display);
    while (true) {
        while (XPending(x_->display) > 0) {
            XEvent event;
            XNextEvent(x_->display, &event);
            // The server assigns extension event numbers at run time, so the type is compared with
            // the base found in the constructor.
            if (event.type != x_->damageEvent + XDamageNotify)
                continue;
            const auto& notify = reinterpret_cast<const XDamageNotifyEvent&>(event);
            // Raw rectangles may overlap and each counts in full: a 100 x 20 area drawn twice
            // gives 4000.
            pixels += long(notify.area.width) * long(notify.area.height);
            if (enough > 0 && pixels >= enough)
                return pixels;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
        if (left.count() <= 0)
            return pixels;
        pollfd wait{fd, POLLIN, 0};
        // The cast drops the fraction, so one is added: with 2.7 ms left it waits up to 3 ms
        // instead of waking early. New damage ends the wait sooner.
        poll(&wait, 1, int(left.count()) + 1);
    }
}

XPaintTimer::Paint XPaintTimer::wheel(bool up, long pixels, std::chrono::milliseconds limit) {
    drain();
    const unsigned button = up ? 4 : 5;
    // Taken before the requests are queued, so the time includes their way to the server.
    const auto sent = Clock::now();
    XTestFakeButtonEvent(x_->display, button, True, CurrentTime);
    XTestFakeButtonEvent(x_->display, button, False, CurrentTime);
    XFlush(x_->display);
    Paint paint;
    paint.pixels = collect(sent + limit, pixels);
    paint.painted = paint.pixels >= pixels;
    paint.ms = paint.painted ? std::chrono::duration<double, std::milli>(Clock::now() - sent).count()
                             : double(limit.count());
    return paint;
}

long XPaintTimer::drawnDuring(std::chrono::milliseconds period) {
    drain();
    return collect(Clock::now() + period, 0);
}

bool XPaintTimer::settle(std::chrono::milliseconds quiet, std::chrono::milliseconds limit) {
    const auto end = Clock::now() + limit;
    drain();
    while (Clock::now() < end) {
        // A target of 1 makes the first drawing end the wait, and the quiet period then starts
        // afresh.
        if (collect(std::min(end, Clock::now() + quiet), 1) == 0)
            return true;
    }
    return false;
}

bool driveBesideEventLoop(const std::function<void(XPaintTimer&)>& drive) {
    QEventLoop loop;
    bool ran = false;
    std::thread driver([&] {
        XPaintTimer timer;
        if ((ran = timer.ok()))
            drive(timer);
        // Queued, so a driver that finishes before exec starts still ends the loop: the call waits
        // there until events are processed. It is posted without a usable display too.
        QMetaObject::invokeMethod(
            &loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
    });
    loop.exec();
    // After the join the thread's write to ran is complete and can be read.
    driver.join();
    return ran;
}

void onEventLoop(const std::function<void()>& work) {
    // Called on the event loop's own thread, this would deadlock, waiting for a call that only
    // that thread can run.
    QMetaObject::invokeMethod(QCoreApplication::instance(), work, Qt::BlockingQueuedConnection);
}

}  // namespace tandrell::bench
