/*
 * Turns codec values and method answers into short strings that tests can compare directly.
 * describe() visits the variant and calls itself for list and map elements, while RecordingResult
 * sends each kind of answer through set(), which writes to a string shared with the test. That
 * string has to start as "none", because set() takes other content for an earlier answer.
 */
#include "recording_result.h"

#include <sstream>

namespace veltrac_plugin::testkit {

namespace {

struct Visitor {
    std::string operator()(std::monostate) const { return "null"; }
    std::string operator()(bool b) const { return b ? "true" : "false"; }
    std::string operator()(int32_t i) const { return std::to_string(i); }
    std::string operator()(int64_t i) const { return std::to_string(i) + "L"; }
    std::string operator()(double d) const {
        std::ostringstream out;
        out << d;
        std::string text = out.str();
        // The stream prints 2.0 as "2", so ".0" is added to keep it apart from an integer; 1.5 and
        // 1e+20 stay as they are.
        return text.find_first_of(".e") == std::string::npos ? text + ".0" : text;
    }
    std::string operator()(const std::string& s) const { return "\"" + s + "\""; }
    std::string operator()(const ue::EncodableList& list) const {
        std::string text = "[";
        for (size_t i = 0; i < list.size(); ++i) {
            text += (i ? ", " : "") + describe(list[i]);
        }
        return text + "]";
    }
    std::string operator()(const ue::EncodableMap& map) const {
        std::string text = "{";
        for (const auto& [k, v] : map) {
            text += (text.size() > 1 ? ", " : "");
            const auto* key = std::get_if<std::string>(&k);
            text += (key ? *key : describe(k)) + ": " + describe(v);
        }
        return text + "}";
    }
    template <class T>
    std::string operator()(const std::vector<T>& typed) const {
        // Only the length is shown, so typed vectors of equal size read the same.
        return "typed[" + std::to_string(typed.size()) + "]";
    }
};

}  // namespace

ue::EncodableValue makeMap(const std::vector<Entry>& entries) {
    ue::EncodableMap map;
    for (const Entry& entry : entries) {
        // A later entry with an equal key replaces the earlier one.
        map[entry.first] = entry.second;
    }
    return ue::EncodableValue(std::move(map));
}

std::string describe(const ue::EncodableValue& value) {
    return std::visit(Visitor{}, value.variant());
}

void RecordingResult::success(const ue::EncodableValue* result) {
    set(result ? describe(*result) : "null");
}

void RecordingResult::error(const std::string& code, const std::optional<std::string>& message,
                            const ue::EncodableValue*) {
    set("error " + code + ": " + message.value_or("<null>"));
}

void RecordingResult::notImplemented() {
    set("notImplemented");
}

// Once "twice" is stored, further answers leave it there.
void RecordingResult::set(std::string text) {
    *answer_ = *answer_ == "none" ? std::move(text) : "twice";
}

}  // namespace veltrac_plugin::testkit
