#pragma once

#include "root/splash/splash_decision.h"

namespace tandrell::calls {
class CallCubit;
}  // namespace tandrell::calls

namespace tandrell::shell {

// The call side of the splash decision over the call record holder; `isCallFinished` asks the server
// through the call engine.
SplashServices splashCallServices(calls::CallCubit& calls,
                                  std::function<QCoro::Task<bool>(std::string uuid)> isCallFinished);

}  // namespace tandrell::shell
