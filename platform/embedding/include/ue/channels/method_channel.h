// A named channel of method calls.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "ue/channels/binary_messenger.h"
#include "ue/channels/method_codec.h"

namespace ue {

using MethodCallHandler = std::function<void(const MethodCall& call, std::unique_ptr<MethodResult> result)>;

// A thin view of a channel: destroying it leaves its handler registered with the messenger.
class MethodChannel {
public:
    MethodChannel(BinaryMessenger* messenger, std::string name, const MethodCodec* codec)
        : messenger_(messenger), name_(std::move(name)), codec_(codec) {}

    // Replaces the handler; an empty handler removes it. A result dropped unanswered answers "not
    // implemented"; a call that does not decode is answered with the error "malformed_message".
    void setMethodCallHandler(MethodCallHandler handler) const;

    // The result (if any) gets the other side's answer later on the main thread; a reply that does not decode
    // reaches it as the error "malformed_reply".
    void invokeMethod(const std::string& method, std::unique_ptr<EncodableValue> arguments = nullptr,
                      std::unique_ptr<MethodResult> result = nullptr) const;

    const std::string& name() const { return name_; }

private:
    BinaryMessenger* messenger_;
    std::string name_;
    const MethodCodec* codec_;
};

}  // namespace ue
