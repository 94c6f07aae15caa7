// A named channel of events: the native side streams events to a listener on the other side.
//   listener -> "listen"(args) / "cancel"(args) method calls
//   streamer -> success envelopes (events), error envelopes (errors), an empty message (end of stream)
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "ue/channels/binary_messenger.h"
#include "ue/channels/method_codec.h"

namespace ue {

class EventSink {
public:
    virtual ~EventSink() = default;
    virtual void success(const EncodableValue& event) = 0;
    virtual void error(const std::string& code, const std::optional<std::string>& message = std::nullopt,
                       const EncodableValue* details = nullptr) = 0;
    // Nothing more arrives on this sink afterwards.
    virtual void endOfStream() = 0;
};

struct StreamHandlerError {
    std::string code;
    std::optional<std::string> message;
    std::unique_ptr<EncodableValue> details;
};

class StreamHandler {
public:
    virtual ~StreamHandler() = default;
    // Events go to the sink until the stream is cancelled or ended; a sink outliving its stream drops them.
    virtual std::unique_ptr<StreamHandlerError> onListen(const EncodableValue* arguments,
                                                         std::unique_ptr<EventSink> events) = 0;
    virtual std::unique_ptr<StreamHandlerError> onCancel(const EncodableValue* arguments) = 0;
};

class StreamHandlerFunctions : public StreamHandler {
public:
    using ListenFn =
        std::function<std::unique_ptr<StreamHandlerError>(const EncodableValue*, std::unique_ptr<EventSink>)>;
    using CancelFn = std::function<std::unique_ptr<StreamHandlerError>(const EncodableValue*)>;

    StreamHandlerFunctions(ListenFn onListen, CancelFn onCancel)
        : onListen_(std::move(onListen)), onCancel_(std::move(onCancel)) {}

    std::unique_ptr<StreamHandlerError> onListen(const EncodableValue* arguments,
                                                 std::unique_ptr<EventSink> events) override {
        return onListen_ ? onListen_(arguments, std::move(events)) : nullptr;
    }
    std::unique_ptr<StreamHandlerError> onCancel(const EncodableValue* arguments) override {
        return onCancel_ ? onCancel_(arguments) : nullptr;
    }

private:
    ListenFn onListen_;
    CancelFn onCancel_;
};

// What a listener hears; a missing function ignores that kind.
struct EventCallbacks {
    std::function<void(const EncodableValue& event)> onEvent;
    std::function<void(const std::string& code, const std::optional<std::string>& message,
                       const EncodableValue* details)>
        onError;
    std::function<void()> onDone;
};

// The listening side of one stream; destroying it cancels the stream.
class EventSubscription {
public:
    ~EventSubscription();
    EventSubscription(const EventSubscription&) = delete;
    EventSubscription& operator=(const EventSubscription&) = delete;

    // Stops the events and sends "cancel"; later calls do nothing.
    void cancel();

private:
    friend class EventChannel;
    struct State;
    explicit EventSubscription(std::shared_ptr<State> state) : state_(std::move(state)) {}
    std::shared_ptr<State> state_;
};

class EventChannel {
public:
    EventChannel(BinaryMessenger* messenger, std::string name, const MethodCodec* codec)
        : messenger_(messenger), name_(std::move(name)), codec_(codec) {}

    // Streaming side. The channel's registration keeps the handler; an empty one removes it. A second
    // "listen" while a stream runs cancels that stream first.
    void setStreamHandler(std::unique_ptr<StreamHandler> handler) const;

    // Listening side: sends "listen" and delivers what arrives until cancelled. A failed listen arrives as an
    // error. One subscription per channel and messenger at a time: a new one replaces the old.
    std::unique_ptr<EventSubscription> listen(const EncodableValue* arguments,
                                              EventCallbacks callbacks) const;

    const std::string& name() const { return name_; }

private:
    BinaryMessenger* messenger_;
    std::string name_;
    const MethodCodec* codec_;
};

}  // namespace ue
