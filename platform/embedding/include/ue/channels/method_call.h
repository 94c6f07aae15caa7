// A method call: a method name and optional arguments.
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "ue/channels/encodable_value.h"

namespace ue {

class MethodCall {
public:
    MethodCall(std::string methodName, std::unique_ptr<EncodableValue> arguments)
        : methodName_(std::move(methodName)), arguments_(std::move(arguments)) {}

    const std::string& methodName() const { return methodName_; }
    // Never null: a call without arguments has a null value.
    const EncodableValue* arguments() const { return arguments_ ? arguments_.get() : &null_; }

private:
    std::string methodName_;
    std::unique_ptr<EncodableValue> arguments_;
    EncodableValue null_;
};

}  // namespace ue
