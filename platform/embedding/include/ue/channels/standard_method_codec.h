// The standard method codec: calls, success and error envelopes made of standard-codec values.
//   call:    name (text), arguments
//   success: byte 0, result
//   error:   byte 1, code (text), message (text or null), details
//   an empty reply means "not implemented"
#pragma once

#include "ue/channels/method_codec.h"

namespace ue {

class StandardMethodCodec : public MethodCodec {
public:
    static const StandardMethodCodec& instance();

    std::vector<uint8_t> encodeMethodCall(const MethodCall& call) const override;
    std::unique_ptr<MethodCall> decodeMethodCall(const uint8_t* data, size_t size) const override;
    std::vector<uint8_t> encodeSuccessEnvelope(const EncodableValue* result) const override;
    std::vector<uint8_t> encodeErrorEnvelope(const std::string& code,
                                             const std::optional<std::string>& message,
                                             const EncodableValue* details) const override;
    void decodeAndProcessResponseEnvelope(const uint8_t* data, size_t size,
                                          MethodResult* result) const override;

private:
    StandardMethodCodec() = default;
};

}  // namespace ue
