/*
 * Replaces the facade in tests with one that records calls and answers from a script. A test fills
 * screenAnswers, and sets sizeGate if it wants to hold size queries, before running the code under
 * test. Afterwards it reads calls and sizeQueries to see what was asked and in which order.
 */
#pragma once

#include <deque>
#include <string>
#include <vector>

#include <QCoro/QCoroSignal>
#include <QObject>

#include "veltrac/veltrac.h"

namespace tandrell::remote_control::testkit {

// Lets a test hold size queries open and release them one at a time.
class Gate : public QObject {
    Q_OBJECT
public:
    // The gate keeps no open state. A query that starts waiting after this call needs another
    // open() to go on.
    void open() { Q_EMIT opened(); }
Q_SIGNALS:
    void opened();
};

// Records each facade call as one line, "name(arg, arg, ...)".
class FakeVeltrac : public veltrac::Veltrac {
public:
    // The base gets a null messenger. The overrides below never use it, as they only touch the
    // members of this class.
    FakeVeltrac() : Veltrac(nullptr) {}

    // In the order the calls were recorded. A size query is entered once it has passed the gate,
    // so it can stand after calls made later.
    std::vector<std::string> calls;
    // Taken from the front, one per query.
    std::deque<std::optional<veltrac::ScreenInfo>> screenAnswers;  // empty: the query fails (nothing)
    // Not owned. The gate must stay alive while a query waits on it.
    Gate* sizeGate = nullptr;                                      // when set, each query waits for open()
    // Includes queries still waiting at the gate.
    int sizeQueries = 0;

    QCoro::Task<std::optional<veltrac::ScreenInfo>> getScreenSize() override;
    QCoro::Task<veltrac::GestureResult> tap(double x, double y) override;
    QCoro::Task<veltrac::GestureResult> doubleTap(double x, double y) override;
    QCoro::Task<veltrac::GestureResult> longPress(std::int64_t duration, double x, double y) override;
    QCoro::Task<veltrac::GestureResult> rightClick(double x, double y) override;
    QCoro::Task<veltrac::GestureResult> middleClick(double x, double y) override;
    QCoro::Task<veltrac::GestureResult> mouseWheel(double x, double y, double deltaX, double deltaY,
                                                   std::int64_t ticksX, std::int64_t ticksY,
                                                   std::string unit) override;
    QCoro::Task<veltrac::GestureResult> swipe(double sx, double sy, double ex, double ey,
                                              std::int64_t d) override;
    QCoro::Task<veltrac::GestureResult> scroll(double sx, double sy, double ex, double ey,
                                               std::int64_t d) override;
    QCoro::Task<veltrac::GestureResult> drag(double sx, double sy, double ex, double ey,
                                             std::int64_t d) override;
    QCoro::Task<veltrac::GestureResult> pinch(double cx, double cy, double distance) override;
    QCoro::Task<veltrac::GestureResult> zoom(double cx, double cy, double distance) override;
    QCoro::Task<veltrac::GestureResult> inputText(std::string text) override;
    QCoro::Task<veltrac::GestureResult> pressKey(std::string key, std::vector<std::string> modifiers,
                                                 std::int64_t repeat) override;
    QCoro::Task<veltrac::GestureResult> keyAction(std::string method) override;

private:
    // Shared end of every call except the size query; its result is always success.
    QCoro::Task<veltrac::GestureResult> record(std::string line);
};

}  // namespace tandrell::remote_control::testkit
