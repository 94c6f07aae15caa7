/*
 * Lets a test send one method call straight through the dispatcher, on the calling thread, and
 * compare what the port did and what was answered as two strings. Further helpers build the
 * argument map and the expected log of a cursor move.
 */
#pragma once

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <string>
#include <utility>

#include "recording_port.h"
#include "recording_result.h"
#include "veltrac/input_synthesizer.h"
#include "veltrac/method_dispatcher.h"

namespace veltrac_plugin::testkit {

using Arg = std::pair<const char*, ue::EncodableValue>;

inline ue::EncodableValue args(std::initializer_list<Arg> entries) {
    std::vector<Entry> converted;
    for (const auto& [key, value] : entries) {
        converted.emplace_back(ue::EncodableValue(key), value);
    }
    return makeMap(converted);
}

struct Outcome {
    std::string log;
    std::string answer;
};

inline Outcome dispatch(RecordingPort& port, const std::string& method, ue::EncodableValue arguments = {}) {
    port.clear();
    // Shared with the result object, which is given away to the dispatcher, so the text can still
    // be read afterwards. It stays "none" if no answer is recorded.
    auto answer = std::make_shared<std::string>("none");
    dispatchMethodCall(port,
                       ue::MethodCall(method, std::make_unique<ue::EncodableValue>(std::move(arguments))),
                       std::make_unique<RecordingResult>(answer));
    return Outcome{port.log(), *answer};
}

// The log of moveCursorTo on the recording port's single 1920 x 1080 display.
inline std::string moveLog(int x, int y) {
    // moveLog(-50, 20) is clamped to (0, 20) and yields "cursor(0,20) send[abs(0,1214)]".
    x = std::clamp(x, 0, 1919);
    y = std::clamp(y, 0, 1079);
    // Calls the real conversion, so these expectations follow any change to it; MoveCursorTest
    // pins literal values.
    const int dx = normalisedAbsolute(x, 1920);
    const int dy = normalisedAbsolute(y, 1080);
    return "cursor(" + std::to_string(x) + "," + std::to_string(y) + ") send[abs(" + std::to_string(dx) +
           "," + std::to_string(dy) + ")]";
}

}  // namespace veltrac_plugin::testkit
