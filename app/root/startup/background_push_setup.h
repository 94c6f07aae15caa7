#pragma once

#include "accounts/background_push_handler.h"

namespace tandrell::shell {

// What the background push handler reaches in a worker of this application: the service locator's
// instances, read when used, and the worker's set-up. Nothing registers the handler on the desktop.
accounts::BackgroundPushServices backgroundPushServices();

}  // namespace tandrell::shell
