// The values that cross a channel: what the standard codec can write and read.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

namespace ue {

class EncodableValue;

// Orders map keys through a plain function: a recursive variant compared with `<` in C++20 code makes the
// compiler check its three-way comparison against itself, which fails. The order is total: kinds in the
// variant's order (so int32 1 and int64 1 are two keys), then values; NaN after every other double.
struct EncodableValueLess {
    bool operator()(const EncodableValue& a, const EncodableValue& b) const;
};

using EncodableList = std::vector<EncodableValue>;
using EncodableMap = std::map<EncodableValue, EncodableValue, EncodableValueLess>;

using EncodableVariant = std::variant<std::monostate, bool, int32_t, int64_t, double, std::string,
                                      std::vector<uint8_t>, std::vector<int32_t>, std::vector<int64_t>,
                                      std::vector<double>, EncodableList, EncodableMap>;

// A variant with a total order (so it can key a map). int32 and int64 stay distinct: 1 and 1L differ.
class EncodableValue : public EncodableVariant {
public:
    using EncodableVariant::EncodableVariant;
    using EncodableVariant::operator=;

    EncodableValue() = default;
    // A literal is text, not a bool.
    EncodableValue(const char* text) : EncodableVariant(std::string(text ? text : "")) {}

    bool isNull() const { return std::holds_alternative<std::monostate>(*this); }
    // int32 or int64 as int64; throws std::bad_variant_access for any other kind.
    int64_t longValue() const;

    const EncodableVariant& variant() const { return *this; }
};

}  // namespace ue
