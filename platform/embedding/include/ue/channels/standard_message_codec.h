// The standard message codec: one EncodableValue per message, little-endian, sizes in a compact form.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

#include "ue/channels/encodable_value.h"

namespace ue {

// A message that does not hold a well-formed value: truncated, an unknown type, trailing bytes.
class DecodeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Lists and maps nest at most this deep in a message that decodes: the bound that outside JSON has too.
inline constexpr int kMaxNestingDepth = 128;

class StandardMessageCodec {
public:
    static const StandardMessageCodec& instance();

    std::vector<uint8_t> encodeMessage(const EncodableValue& value) const;
    // An empty message decodes to null. Throws DecodeError when the bytes are not exactly one value. Decoding
    // takes time in proportion to the message's size (times the logarithm of a map's size for its keys).
    std::unique_ptr<EncodableValue> decodeMessage(const uint8_t* data, size_t size) const;
    std::unique_ptr<EncodableValue> decodeMessage(const std::vector<uint8_t>& bytes) const {
        return decodeMessage(bytes.data(), bytes.size());
    }

    // Building blocks for envelopes that put several values one after another.
    void writeValue(std::vector<uint8_t>& out, const EncodableValue& value) const;
    // Reads one value at *offset and moves *offset past it. Throws DecodeError.
    EncodableValue readValue(const uint8_t* data, size_t size, size_t* offset) const;

private:
    StandardMessageCodec() = default;
};

}  // namespace ue
