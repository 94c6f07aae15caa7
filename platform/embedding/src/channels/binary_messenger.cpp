/*
 * Bridges C++ handlers and replies to the C messenger interface, which takes plain functions with
 * a user pointer. A reply travels through send in a heap box that deliverReply frees. A handler
 * sits in a box owned by the messenger object while the engine keeps a raw pointer to it.
 * deliverMessage turns an incoming message into a handler call with a reply function that answers
 * at most once.
 */
#include "ue/channels/binary_messenger.h"

#include <atomic>
#include <cstdio>
#include <exception>

namespace ue {

struct BinaryMessenger::HandlerBox {
    // Shared so that a handler may replace itself while it runs.
    std::shared_ptr<BinaryMessageHandler> handler;
};

namespace {

// One message's answer, shared by the copies of its BinaryReply.
class PendingResponse {
public:
    PendingResponse(UeMessengerRef messenger, const UeMessageResponseHandle* handle)
        : messenger_(messenger), handle_(handle) {}
    // If the last copy of the reply goes away unused, the other side still gets the empty
    // response, meaning "not implemented".
    ~PendingResponse() { answer(nullptr, 0); }

    void answer(const uint8_t* data, size_t size) {
        // The exchange lets one caller through even when copies of the reply run on several
        // threads; later answers are dropped.
        if (!answered_.exchange(true)) {
            ue_messenger_send_response(messenger_, handle_, data, size);
        }
    }

private:
    UeMessengerRef messenger_;
    const UeMessageResponseHandle* handle_;
    std::atomic<bool> answered_{false};
};

struct ReplyBox {
    BinaryReply reply;
};

void deliverReply(const uint8_t* data, size_t size, void* user) {
    std::unique_ptr<ReplyBox> box(static_cast<ReplyBox*>(user));
    box->reply(data, size);
}

template <class Box>
void deliverMessage(UeMessengerRef messenger, const UeMessage* message, void* user) {
    std::shared_ptr<BinaryMessageHandler> handler = static_cast<Box*>(user)->handler;
    auto pending = std::make_shared<PendingResponse>(messenger, message->response_handle);
    BinaryReply reply = [pending](const uint8_t* data, size_t size) {
        pending->answer(data, size);
    };
    // A standard exception is logged here so that it does not unwind into the engine's C code.
    try {
        (*handler)(message->message, message->message_size, std::move(reply));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "ue: the handler of %s failed: %s\n", message->channel, error.what());
    }
}

}  // namespace

BinaryMessenger::BinaryMessenger(UeMessengerRef messenger) : messenger_(messenger) {}

BinaryMessenger::~BinaryMessenger() {
    for (const auto& entry : handlers_) {
        ue_messenger_set_callback(messenger_, entry.first.c_str(), nullptr, nullptr);
    }
}

void BinaryMessenger::send(const std::string& channel, const uint8_t* message, size_t size,
                           BinaryReply reply) const {
    if (!reply) {
        ue_messenger_send(messenger_, channel.c_str(), message, size);
        return;
    }
    auto box = std::make_unique<ReplyBox>(ReplyBox{std::move(reply)});
    // Delivery never happens inside this call, so release runs before deliverReply takes the box.
    // On failure the reply is not called and the box is freed here.
    if (ue_messenger_send_with_reply(messenger_, channel.c_str(), message, size, &deliverReply, box.get())) {
        box.release();  // deliverReply owns it now
    }
}

void BinaryMessenger::setMessageHandler(const std::string& channel, BinaryMessageHandler handler) {
    auto previous = handlers_.find(channel);
    if (!handler) {
        ue_messenger_set_callback(messenger_, channel.c_str(), nullptr, nullptr);
        if (previous != handlers_.end()) {
            handlers_.erase(previous);
        }
        return;
    }
    auto box =
        std::make_unique<HandlerBox>(HandlerBox{std::make_shared<BinaryMessageHandler>(std::move(handler))});
    // The engine gets the new pointer before the assignment below destroys the old box, so it is
    // not left with a dangling one.
    ue_messenger_set_callback(messenger_, channel.c_str(), &deliverMessage<HandlerBox>, box.get());
    handlers_[channel] = std::move(box);
}

}  // namespace ue
