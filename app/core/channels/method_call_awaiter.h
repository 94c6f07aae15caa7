#pragma once

#include <coroutine>
#include <memory>
#include <string>

#include <ue/channels/method_channel.h>
#include <QCoro/QCoroTask>

#include "core/channels/platform_exception.h"

namespace tandrell::core {

// Calls a method on a native channel and waits for the answer on the main loop: the success value, or
// PlatformException for an error answer, or MissingPluginException for "not implemented" (also when the
// engine stopped before answering).
QCoro::Task<ue::EncodableValue> invokeMethod(const ue::MethodChannel& channel, std::string method,
                                             std::unique_ptr<ue::EncodableValue> arguments = nullptr);

}  // namespace tandrell::core
