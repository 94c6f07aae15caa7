#pragma once

#include <memory>

#include "ue/channels/method_call.h"
#include "ue/channels/method_result.h"
#include "veltrac/input_port.h"

namespace veltrac_plugin {

// Serves one call of the remote-input method channel on the port and answers it exactly once,
// after the call's input has been sent in full.
void dispatchMethodCall(InputPort& port, const ue::MethodCall& call,
                        std::unique_ptr<ue::MethodResult> result);

}  // namespace veltrac_plugin
