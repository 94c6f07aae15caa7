/*
 * Stands in for the remote-input facade and turns each call into a line of text. The gesture, text
 * and key methods format their arguments with line() and pass the result to record(), which stores
 * it and reports success. The size query takes its own path: it counts itself, may wait at a gate,
 * and then hands out prepared answers in order. Nothing is sent on to a real device.
 */
#include "fake_veltrac.h"

#include <sstream>

namespace tandrell::remote_control::testkit {
namespace {

// Formats any number of streamable arguments, as in "tap(480, 540)". With no arguments the fold
// does nothing and the result is "name()".
template <typename... Args>
std::string line(const std::string& name, const Args&... args) {
    // A stream with default settings writes a double with up to six significant digits and no
    // trailing zeros, so 540.0 appears as 540 and 0.25 as 0.25. Expected lines must be written the
    // same way.
    std::ostringstream out;
    out << name << '(';
    bool first = true;
    ((out << (first ? "" : ", ") << args, first = false), ...);
    out << ')';
    return out.str();
}

}  // namespace

// A QCoro task begins running when it is called, so the entry is stored even before the caller
// awaits the result.
QCoro::Task<veltrac::GestureResult> FakeVeltrac::record(std::string entry) {
    calls.push_back(std::move(entry));
    co_return veltrac::GestureResult::success;
}

QCoro::Task<std::optional<veltrac::ScreenInfo>> FakeVeltrac::getScreenSize() {
    // Counted before the gate, while the line in calls is added after it. A waiting query
    // therefore shows up in sizeQueries but not yet in calls.
    ++sizeQueries;
    if (sizeGate != nullptr) {
        co_await qCoro(sizeGate, &Gate::opened);
    }
    calls.push_back("getScreenSize()");
    // An empty queue and a queued empty optional give the caller the same answer, but only the
    // second uses up an entry.
    if (screenAnswers.empty()) {
        co_return std::nullopt;
    }
    // Copied before the pop, which destroys the element that front() refers to.
    auto answer = screenAnswers.front();
    screenAnswers.pop_front();
    co_return answer;
}

QCoro::Task<veltrac::GestureResult> FakeVeltrac::tap(double x, double y) {
    return record(line("tap", x, y));
}
QCoro::Task<veltrac::GestureResult> FakeVeltrac::doubleTap(double x, double y) {
    return record(line("doubleTap", x, y));
}
QCoro::Task<veltrac::GestureResult> FakeVeltrac::longPress(std::int64_t d, double x, double y) {
    return record(line("longPress", d, x, y));
}
QCoro::Task<veltrac::GestureResult> FakeVeltrac::rightClick(double x, double y) {
    return record(line("rightClick", x, y));
}
QCoro::Task<veltrac::GestureResult> FakeVeltrac::middleClick(double x, double y) {
    return record(line("middleClick", x, y));
}
QCoro::Task<veltrac::GestureResult> FakeVeltrac::mouseWheel(double x, double y, double dx, double dy,
                                                            std::int64_t tx, std::int64_t ty,
                                                            std::string unit) {
    return record(line("mouseWheel", x, y, dx, dy, tx, ty, unit));
}
QCoro::Task<veltrac::GestureResult> FakeVeltrac::swipe(double sx, double sy, double ex, double ey,
                                                       std::int64_t d) {
    return record(line("swipe", sx, sy, ex, ey, d));
}
QCoro::Task<veltrac::GestureResult> FakeVeltrac::scroll(double sx, double sy, double ex, double ey,
                                                        std::int64_t d) {
    return record(line("scroll", sx, sy, ex, ey, d));
}
QCoro::Task<veltrac::GestureResult> FakeVeltrac::drag(double sx, double sy, double ex, double ey,
                                                      std::int64_t d) {
    return record(line("drag", sx, sy, ex, ey, d));
}
QCoro::Task<veltrac::GestureResult> FakeVeltrac::pinch(double cx, double cy, double distance) {
    return record(line("pinch", cx, cy, distance));
}
QCoro::Task<veltrac::GestureResult> FakeVeltrac::zoom(double cx, double cy, double distance) {
    return record(line("zoom", cx, cy, distance));
}
QCoro::Task<veltrac::GestureResult> FakeVeltrac::inputText(std::string text) {
    return record(line("inputText", text));
}
QCoro::Task<veltrac::GestureResult> FakeVeltrac::pressKey(std::string key, std::vector<std::string> modifiers,
                                                          std::int64_t repeat) {
    // The modifiers become one bracketed argument joined by commas without spaces, so it stands
    // apart from the others: "pressKey(a, [ctrl,shift], 1)". An empty list gives "[]".
    std::string joined = "[";
    for (std::size_t i = 0; i < modifiers.size(); ++i) {
        joined += (i ? "," : "") + modifiers[i];
    }
    return record(line("pressKey", key, joined + "]", repeat));
}
// The method's own name becomes the line, so keyAction("x") is recorded as "x()" and the word
// keyAction doesn't appear.
QCoro::Task<veltrac::GestureResult> FakeVeltrac::keyAction(std::string method) {
    return record(line(method));
}

}  // namespace tandrell::remote_control::testkit
