#include "ue/channels/encodable_value.h"

namespace ue {

bool EncodableValueLess::operator()(const EncodableValue& a, const EncodableValue& b) const {
    return a.variant() < b.variant();
}

int64_t EncodableValue::longValue() const {
    if (const auto* small = std::get_if<int32_t>(this)) {
        return *small;
    }
    return std::get<int64_t>(*this);
}

}  // namespace ue
