/*
 * Runs event streams over a message channel, for both the sending and the listening end. The
 * sending end answers the calls "listen" and "cancel" and emits events as success or error
 * envelopes, with an empty message for the end of the stream. The listening end installs a message
 * handler, sends "listen" and passes decoded events to its callbacks until the stream ends or is
 * cancelled. A flag shared with each sink silences streams that are over, and a map shared by the
 * subscriptions records which of them owns a channel's handler.
 */
#include "ue/channels/event_channel.h"

#include <atomic>
#include <map>
#include <utility>

#include "ue/channels/standard_message_codec.h"

namespace ue {
namespace {

constexpr const char* kListen = "listen";
constexpr const char* kCancel = "cancel";

// Sends events while its stream is the current one.
class ChannelSink : public EventSink {
public:
    ChannelSink(BinaryMessenger* messenger, std::string name, const MethodCodec* codec,
                std::shared_ptr<std::atomic<bool>> current)
        : messenger_(messenger), name_(std::move(name)), codec_(codec), current_(std::move(current)) {}

    void success(const EncodableValue& event) override { send(codec_->encodeSuccessEnvelope(&event)); }
    void error(const std::string& code, const std::optional<std::string>& message,
               const EncodableValue* details) override {
        send(codec_->encodeErrorEnvelope(code, message, details));
    }
    void endOfStream() override {
        // The empty message has to go out before the flag is cleared, because send drops
        // everything once the flag is false.
        send({});
        *current_ = false;
    }

private:
    void send(const std::vector<uint8_t>& bytes) {
        if (*current_) {
            messenger_->send(name_, bytes.data(), bytes.size());
        }
    }

    BinaryMessenger* messenger_;
    std::string name_;
    const MethodCodec* codec_;
    std::shared_ptr<std::atomic<bool>> current_;
};

struct StreamState {
    BinaryMessenger* messenger;
    std::string name;
    const MethodCodec* codec;
    std::unique_ptr<StreamHandler> handler;
    std::shared_ptr<std::atomic<bool>> current;  // the running stream's flag, if any

    // A stream its sink ended is over, though no one cancelled it.
    bool running() const { return current && *current; }

    // The sink holds its own reference to the flag, so clearing it silences a sink that the
    // handler still keeps; resetting the pointer alone would not.
    void stop() {
        if (current) {
            *current = false;
            current.reset();
        }
    }
};

std::vector<uint8_t> errorReply(const MethodCodec* codec, const StreamHandlerError& error) {
    return codec->encodeErrorEnvelope(error.code, error.message, error.details.get());
}

// Returns the encoded answer to one call. Methods other than "listen" and "cancel" give empty
// bytes, which the caller reads as "not implemented".
std::vector<uint8_t> handleStreamCall(StreamState& state, const MethodCall& call) {
    const MethodCodec* codec = state.codec;
    if (call.methodName() == kListen) {
        // A second "listen" replaces the running stream. The old sink is silenced before onCancel
        // runs, so nothing emitted from there gets out, and an error from onCancel is ignored.
        if (state.running()) {
            state.stop();
            state.handler->onCancel(nullptr);
        }
        // Each stream gets a new flag: an old sink keeps its own cleared one and cannot send into
        // the new stream.
        state.current = std::make_shared<std::atomic<bool>>(true);
        auto sink = std::make_unique<ChannelSink>(state.messenger, state.name, codec, state.current);
        // The flag is already true, so onListen may emit at once, even before "listen" is
        // answered. If it returns an error, its sink goes silent.
        if (auto error = state.handler->onListen(call.arguments(), std::move(sink))) {
            state.stop();
            return errorReply(codec, *error);
        }
        return codec->encodeSuccessEnvelope(nullptr);
    }
    if (call.methodName() == kCancel) {
        // This also covers a stream that its sink has ended: the caller gets an error and onCancel
        // is not called.
        if (!state.running()) {
            return codec->encodeErrorEnvelope("error", "No active stream to cancel", nullptr);
        }
        state.stop();
        if (auto error = state.handler->onCancel(call.arguments())) {
            return errorReply(codec, *error);
        }
        return codec->encodeSuccessEnvelope(nullptr);
    }
    return {};
}

// The subscription that currently owns a channel's handler on a messenger.
std::map<std::pair<BinaryMessenger*, std::string>, const void*>& currentListeners() {
    static std::map<std::pair<BinaryMessenger*, std::string>, const void*> listeners;
    return listeners;
}

}  // namespace

struct EventSubscription::State {
    BinaryMessenger* messenger;
    std::string name;
    const MethodCodec* codec;
    EventCallbacks callbacks;
    bool active = true;

    // Removes the channel's handler only if this subscription still owns it. If A listens and then
    // B listens on the same channel, the entry points to B, so releasing A leaves B's handler in
    // place.
    void release() {
        active = false;
        auto key = std::make_pair(messenger, name);
        auto found = currentListeners().find(key);
        if (found != currentListeners().end() && found->second == this) {
            currentListeners().erase(found);
            messenger->setMessageHandler(name, nullptr);
        }
    }

    // Reports an error without ending the subscription; events that follow are still delivered.
    void fail(const std::string& code, const std::optional<std::string>& message,
              const EncodableValue* details) {
        if (callbacks.onError)
            callbacks.onError(code, message, details);
    }

    void receive(const uint8_t* data, size_t size) {
        if (size == 0) {
            // Released first so that cancelling or destroying the subscription inside onDone finds
            // it inactive and sends no "cancel".
            release();
            if (callbacks.onDone)
                callbacks.onDone();
            return;
        }
        // There is no function for "not implemented", since the empty message has already been
        // taken as the end of the stream.
        MethodResultFunctions result(
            [this](const EncodableValue* event) {
                if (callbacks.onEvent)
                    callbacks.onEvent(event ? *event : EncodableValue());
            },
            [this](const std::string& code, const std::optional<std::string>& message,
                   const EncodableValue* details) { fail(code, message, details); },
            nullptr);
        try {
            codec->decodeAndProcessResponseEnvelope(data, size, &result);
        } catch (const DecodeError& error) {
            fail("malformed_event", error.what(), nullptr);
        }
    }
};

EventSubscription::~EventSubscription() {
    cancel();
}

// Does nothing after the stream has ended or on a second call. Releasing comes first, so events
// still under way no longer reach the callbacks. The messenger must outlive an active
// subscription, because it is used here and from the destructor.
void EventSubscription::cancel() {
    if (!state_->active) {
        return;
    }
    state_->release();
    std::vector<uint8_t> bytes = state_->codec->encodeMethodCall(MethodCall(kCancel, nullptr));
    state_->messenger->send(state_->name, bytes.data(), bytes.size());
}

void EventChannel::setStreamHandler(std::unique_ptr<StreamHandler> handler) const {
    if (!handler) {
        messenger_->setMessageHandler(name_, nullptr);
        return;
    }
    // Shared because a std::function must be copyable and the state holds a unique_ptr. The stream
    // handler lives as long as the function that captures it.
    auto state =
        std::make_shared<StreamState>(StreamState{messenger_, name_, codec_, std::move(handler), nullptr});
    messenger_->setMessageHandler(name_, [state](const uint8_t* message, size_t size, BinaryReply reply) {
        std::vector<uint8_t> answer;
        try {
            answer = handleStreamCall(*state, *state->codec->decodeMethodCall(message, size));
        } catch (const DecodeError& error) {
            answer = state->codec->encodeErrorEnvelope("malformed_message", error.what(), nullptr);
        }
        reply(answer.data(), answer.size());
    });
}

std::unique_ptr<EventSubscription> EventChannel::listen(const EncodableValue* arguments,
                                                        EventCallbacks callbacks) const {
    auto state = std::make_shared<EventSubscription::State>(
        EventSubscription::State{messenger_, name_, codec_, std::move(callbacks)});
    currentListeners()[{messenger_, name_}] = state.get();
    // The messenger's handler must not keep the subscription's state alive, so it holds a weak
    // reference; a locked copy protects the state while a callback destroys the subscription.
    std::weak_ptr<EventSubscription::State> weak = state;
    messenger_->setMessageHandler(name_, [weak](const uint8_t* data, size_t size, BinaryReply reply) {
        reply(nullptr, 0);  // events are not answered
        auto live = weak.lock();
        if (live && live->active) {
            live->receive(data, size);
        }
    });

    auto args = std::make_unique<EncodableValue>(arguments ? *arguments : EncodableValue());
    std::vector<uint8_t> bytes = codec_->encodeMethodCall(MethodCall(kListen, std::move(args)));
    // The reply can arrive after this channel object is gone, so it captures a copy of the name
    // and not the channel.
    std::string name = name_;
    messenger_->send(name_, bytes.data(), bytes.size(), [weak, name](const uint8_t* reply, size_t size) {
        auto live = weak.lock();
        if (!live || !live->active) {
            return;
        }
        // Success needs no callback, so only failures are reported. An empty reply, as from a
        // channel without a handler, becomes the error "not_implemented".
        MethodResultFunctions result(
            nullptr,
            [live](const std::string& code, const std::optional<std::string>& message,
                   const EncodableValue* details) { live->fail(code, message, details); },
            [live, name] { live->fail("not_implemented", "No stream handler on " + name, nullptr); });
        try {
            live->codec->decodeAndProcessResponseEnvelope(reply, size, &result);
        } catch (const DecodeError& error) {
            live->fail("malformed_reply", error.what(), nullptr);
        }
    });
    return std::unique_ptr<EventSubscription>(new EventSubscription(state));
}

}  // namespace ue
