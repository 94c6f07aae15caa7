/*
 * Writes the ongoing call in its stored form and instantiates CallState's wire model once the
 * codec it uses is complete.
 */
#include "calls/call_state.h"

#include "core/models/json_codec.h"

namespace tandrell::calls {

struct StoredCallJsonCodec : core::models::JsonCodec<AppCallData> {
    static Json write(const AppCallData& call) { return call.toStoredJson(); }
};

}  // namespace tandrell::calls

#include "core/models/model_codec.h"

template struct tandrell::core::models::WireModel<tandrell::calls::CallState>;
