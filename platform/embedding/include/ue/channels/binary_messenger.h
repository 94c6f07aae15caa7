// Bytes on named channels, over the engine's messenger handle.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "ue/embedding.h"

namespace ue {

// Answers one message. Copies of it share the answer: the first call wins, and if every copy is dropped
// unanswered the message gets the empty reply. May be called from any thread.
using BinaryReply = std::function<void(const uint8_t* reply, size_t size)>;
using BinaryMessageHandler = std::function<void(const uint8_t* message, size_t size, BinaryReply reply)>;

class BinaryMessenger {
public:
    explicit BinaryMessenger(UeMessengerRef messenger);
    // Removes the handlers this object set.
    ~BinaryMessenger();
    BinaryMessenger(const BinaryMessenger&) = delete;
    BinaryMessenger& operator=(const BinaryMessenger&) = delete;

    // The reply (if any) runs later on the main thread; an empty reply means no handler answered.
    void send(const std::string& channel, const uint8_t* message, size_t size,
              BinaryReply reply = nullptr) const;
    // Replaces the channel's handler; an empty handler removes it.
    void setMessageHandler(const std::string& channel, BinaryMessageHandler handler);

    UeMessengerRef ref() const { return messenger_; }

private:
    struct HandlerBox;
    UeMessengerRef messenger_;
    std::map<std::string, std::unique_ptr<HandlerBox>> handlers_;
};

}  // namespace ue
