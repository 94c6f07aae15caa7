#pragma once

// Forward declarations of the generated protocol messages, so public headers stay free of them.
namespace centrifugal::centrifuge::protocol {
class Command;
class Reply;
class Push;
class Publication;
class ClientInfo;
}  // namespace centrifugal::centrifuge::protocol

namespace platform::realtime {
namespace proto = centrifugal::centrifuge::protocol;
}  // namespace platform::realtime
