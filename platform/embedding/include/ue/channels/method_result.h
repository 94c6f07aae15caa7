// How a method call is answered: success with an optional value, an error, or "not implemented".
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "ue/channels/encodable_value.h"

namespace ue {

// Exactly one of the three is called, once.
class MethodResult {
public:
    virtual ~MethodResult() = default;
    virtual void success(const EncodableValue* result = nullptr) = 0;
    // A missing message travels as null, which is not the same as an empty one.
    virtual void error(const std::string& code, const std::optional<std::string>& message = std::nullopt,
                       const EncodableValue* details = nullptr) = 0;
    virtual void notImplemented() = 0;

    void success(const EncodableValue& result) { success(&result); }
};

// A MethodResult made of functions; a missing function ignores that outcome.
class MethodResultFunctions : public MethodResult {
public:
    using SuccessFn = std::function<void(const EncodableValue* result)>;
    using ErrorFn = std::function<void(const std::string& code, const std::optional<std::string>& message,
                                       const EncodableValue* details)>;
    using NotImplementedFn = std::function<void()>;

    MethodResultFunctions(SuccessFn onSuccess, ErrorFn onError, NotImplementedFn onNotImplemented)
        : onSuccess_(std::move(onSuccess)),
          onError_(std::move(onError)),
          onNotImplemented_(std::move(onNotImplemented)) {}

    using MethodResult::success;
    void success(const EncodableValue* result = nullptr) override {
        if (onSuccess_)
            onSuccess_(result);
    }
    void error(const std::string& code, const std::optional<std::string>& message = std::nullopt,
               const EncodableValue* details = nullptr) override {
        if (onError_)
            onError_(code, message, details);
    }
    void notImplemented() override {
        if (onNotImplemented_)
            onNotImplemented_();
    }

private:
    SuccessFn onSuccess_;
    ErrorFn onError_;
    NotImplementedFn onNotImplemented_;
};

}  // namespace ue
