#pragma once

#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ue/channels/encodable_value.h"
#include "ue/channels/method_result.h"

namespace veltrac_plugin::testkit {

// A map value from its entries.
using Entry = std::pair<ue::EncodableValue, ue::EncodableValue>;
ue::EncodableValue makeMap(const std::vector<Entry>& entries);

// Values in a short notation: true, 7, 1.5, "text", [a, b], {k: v}, null.
std::string describe(const ue::EncodableValue& value);

// A result that writes its answer into a string: "true", "null", "{...}", "[]",
// "error CODE: message", "notImplemented"; "none" until answered, "twice" when answered again.
class RecordingResult : public ue::MethodResult {
public:
    explicit RecordingResult(std::shared_ptr<std::string> answer) : answer_(std::move(answer)) {}

    using ue::MethodResult::success;
    void success(const ue::EncodableValue* result) override;
    void error(const std::string& code, const std::optional<std::string>& message,
               const ue::EncodableValue* details) override;
    void notImplemented() override;

private:
    void set(std::string text);
    std::shared_ptr<std::string> answer_;
};

}  // namespace veltrac_plugin::testkit
