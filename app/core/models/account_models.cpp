// The one instantiation of the field-driven members of each account and call model.
#include "core/models/get_call_status.h"
#include "core/models/get_client_response.h"
#include "core/models/login_response.h"
#include "core/models/model_codec.h"
#include "core/models/push_message_token.h"

namespace tandrell::core::models {

template struct WireModel<LoginResponse>;
template struct WireModel<PushMessageToken>;
template struct WireModel<GetClientResponse>;
template struct WireModel<GetCallStatus>;

}  // namespace tandrell::core::models
