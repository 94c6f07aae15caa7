// Turns method calls and their answers into bytes and back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ue/channels/method_call.h"
#include "ue/channels/method_result.h"

namespace ue {

class MethodCodec {
public:
    virtual ~MethodCodec() = default;

    virtual std::vector<uint8_t> encodeMethodCall(const MethodCall& call) const = 0;
    // Throws DecodeError.
    virtual std::unique_ptr<MethodCall> decodeMethodCall(const uint8_t* data, size_t size) const = 0;

    virtual std::vector<uint8_t> encodeSuccessEnvelope(const EncodableValue* result) const = 0;
    virtual std::vector<uint8_t> encodeErrorEnvelope(const std::string& code,
                                                     const std::optional<std::string>& message,
                                                     const EncodableValue* details) const = 0;
    // Hands a reply to the result: success, error, or (empty reply) not implemented. Throws DecodeError.
    virtual void decodeAndProcessResponseEnvelope(const uint8_t* data, size_t size,
                                                  MethodResult* result) const = 0;
};

}  // namespace ue
