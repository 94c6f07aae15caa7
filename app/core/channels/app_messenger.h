#pragma once

#include <ue/channels/binary_messenger.h>

namespace tandrell::core {

// The application side of the engine's messenger, set once by the entry point; null before that (and in
// tests that do not set one), which makes every native call fail as not implemented.
ue::BinaryMessenger* appMessenger();
void setAppMessenger(UeMessengerRef messenger);

}  // namespace tandrell::core
