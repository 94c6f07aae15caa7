#include "ue/channels/encodable_value.h"

namespace ue {

int64_t EncodableValue::longValue() const {
    if (const auto* small = std::get_if<int32_t>(this)) {
        return *small;
    }
    return std::get<int64_t>(*this);
}

}  // namespace ue
