// Channel semantics over a real engine: method and event channels, queued in-order delivery, copies, threads.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "engine_backend.h"
#include "ue/channels.h"

namespace ue {
namespace {

using testkit::EngineBackend;

const MethodCodec* methods() {
    return &StandardMethodCodec::instance();
}

// What a method result saw.
struct Outcome {
    // "success", "error" or "notImplemented"; call() adds "none" for a call that got no answer in
    // time.
    std::string kind;
    EncodableValue value;
    std::string code;
    std::optional<std::string> message;
    EncodableValue details;
};

// The three callbacks share ownership of the slot, so a late answer still has somewhere to go. The
// slot stays empty until one of them runs, which is what waiting tests look for. A success without
// a value is recorded as a null value.
std::unique_ptr<MethodResult> recordInto(std::shared_ptr<std::optional<Outcome>> out) {
    return std::make_unique<MethodResultFunctions>(
        [out](const EncodableValue* value) {
            *out = Outcome{"success", value ? *value : EncodableValue()};
        },
        [out](const std::string& code, const std::optional<std::string>& message,
              const EncodableValue* details) {
            *out = Outcome{"error", {}, code, message, details ? *details : EncodableValue()};
        },
        [out] { *out = Outcome{"notImplemented"}; });
}

// host_ and app_ are the two ends of one engine: what one sends reaches the handlers set on the
// other. Nothing is delivered until a test runs the backend's loop through run() or call().
class Channels : public ::testing::Test {
protected:
    void SetUp() override {
        backend_ = EngineBackend::start();
        ASSERT_NE(backend_->engine(), nullptr);
        host_ = std::make_unique<BinaryMessenger>(ue_engine_get_messenger(backend_->engine()));
        app_ = std::make_unique<BinaryMessenger>(backend_->appSide());
    }
    void TearDown() override {
        // The messengers go before the backend whose engine their handles came from. A test may
        // have reset all three already; resetting them again does nothing.
        host_.reset();
        app_.reset();
        backend_.reset();
    }

    // Calls a method from the application side and waits for its answer.
    Outcome call(const std::string& channel, const std::string& method,
                 std::unique_ptr<EncodableValue> args = nullptr) {
        auto out = std::make_shared<std::optional<Outcome>>();
        // The channel object is gone at the end of this statement, long before the answer arrives,
        // so a pending call must not depend on it.
        MethodChannel(app_.get(), channel, methods()).invokeMethod(method, std::move(args), recordInto(out));
        // An ASSERT cannot be used in a function that returns a value. If the wait gives up, the
        // failure is recorded here and "none" is returned below.
        EXPECT_TRUE(run([out] { return out->has_value(); }));
        return out->value_or(Outcome{"none"});
    }

    bool run(const std::function<bool()>& done) { return backend_->runUntil(done); }

    std::unique_ptr<EngineBackend> backend_;
    std::unique_ptr<BinaryMessenger> host_;
    std::unique_ptr<BinaryMessenger> app_;
};

TEST_F(Channels, MethodOutcomesReachTheCaller) {
    // 2 to the power of 40 does not fit an int32, so it comes back as the int64 it was made as and
    // compares equal.
    EncodableValue details(EncodableMap{{EncodableValue("why"), EncodableValue(int64_t(1) << 40)}});
    // The handler stays registered with the messenger after this temporary channel is gone. It
    // captures the local details by reference, so it must not run once the test body has returned.
    MethodChannel(host_.get(), "test/methods", methods())
        .setMethodCallHandler([&](const MethodCall& call, std::unique_ptr<MethodResult> result) {
            const std::string& name = call.methodName();
            if (name == "echo")
                result->success(*call.arguments());
            if (name == "nothing")
                result->success();
            if (name == "fail")
                result->error("invalid_argument", "Expected bool isDark");
            // A missing message has to arrive as missing, not as an empty string, and missing
            // details as a null value.
            if (name == "failBare")
                result->error("bare", std::nullopt, nullptr);
            if (name == "failDetails")
                result->error("detailed", "with details", &details);
            if (name == "unknown")
                result->notImplemented();
            // "dropped": the result goes unanswered and is destroyed here
        });

    EncodableValue args(
        EncodableMap{{EncodableValue("x"), EncodableValue(0.25)},
                     {EncodableValue("keys"), EncodableValue(EncodableList{EncodableValue("a")})}});
    struct Case {
        const char* method;
        std::string kind;
        EncodableValue value;
        std::string code;
        std::optional<std::string> message;
        EncodableValue details;
    };
    // Fields a row leaves out are empty: no text, no message, a null value. The "dropped" row
    // expects the result's destruction to answer notImplemented, so that a caller is not left
    // waiting.
    const Case cases[] = {
        {"echo", "success", args},
        {"nothing", "success", EncodableValue()},
        {"fail", "error", {}, "invalid_argument", "Expected bool isDark"},
        {"failBare", "error", {}, "bare", std::nullopt},
        {"failDetails", "error", {}, "detailed", "with details", details},
        {"unknown", "notImplemented"},
        {"dropped", "notImplemented"},
    };
    // The same arguments go with each call, though only "echo" looks at them.
    for (const Case& c : cases) {
        Outcome seen = call("test/methods", c.method, std::make_unique<EncodableValue>(args));
        EXPECT_EQ(seen.kind, c.kind) << c.method;
        EXPECT_EQ(seen.value, c.value) << c.method;
        EXPECT_EQ(seen.code, c.code) << c.method;
        EXPECT_EQ(seen.message, c.message) << c.method;
        EXPECT_EQ(seen.details, c.details) << c.method;
    }
}

TEST_F(Channels, ChannelWithoutHandlerIsNotImplemented) {
    // No handler was ever set on this channel; the rest of the test covers one that was set and
    // then taken away.
    EXPECT_EQ(call("nobody/listens", "anything").kind, "notImplemented");

    MethodChannel channel(host_.get(), "test/removed", methods());
    channel.setMethodCallHandler([](const MethodCall&, std::unique_ptr<MethodResult> r) { r->success(); });
    EXPECT_EQ(call("test/removed", "x").kind, "success");
    // Setting a null handler removes the registration, and the caller gets the same answer as on a
    // channel that never had one.
    channel.setMethodCallHandler(nullptr);
    EXPECT_EQ(call("test/removed", "x").kind, "notImplemented");
}

TEST_F(Channels, MalformedCallIsAnsweredWithAnError) {
    bool handled = false;
    MethodChannel(host_.get(), "test/strict", methods())
        .setMethodCallHandler([&](const MethodCall&, std::unique_ptr<MethodResult> r) {
            handled = true;
            r->success();
        });
    // Type 7 announces text and 5 its length, but a single byte follows, so the method name is cut
    // short.
    const uint8_t truncated[] = {7, 5, 'a'};
    std::optional<Outcome> seen;
    // Sent through the messenger directly, since invokeMethod would encode a well-formed call. The
    // answer is still a normal envelope and is decoded by hand.
    app_->send("test/strict", truncated, sizeof(truncated), [&](const uint8_t* data, size_t size) {
        auto out = std::make_shared<std::optional<Outcome>>();
        auto result = recordInto(out);
        methods()->decodeAndProcessResponseEnvelope(data, size, result.get());
        // Decoding calls the recorder before it returns, so the outcome can be copied out at once.
        seen = *out;
    });
    ASSERT_TRUE(run([&] { return seen.has_value(); }));
    // The call must be turned down before the handler sees it, not after.
    EXPECT_FALSE(handled);
    EXPECT_EQ(seen->kind, "error");
    EXPECT_EQ(seen->code, "malformed_message");
}

TEST_F(Channels, AMalformedReplyReachesTheCallerAsAnError) {
    // A raw message handler is used because a method result would encode a valid envelope. The
    // fault has to surface on the caller's side, while it decodes the reply.
    host_->setMessageHandler("test/garbage", [](const uint8_t*, size_t, BinaryReply reply) {
        const uint8_t garbage[] = {9, 9};
        reply(garbage, sizeof(garbage));
    });
    Outcome seen = call("test/garbage", "x");
    EXPECT_EQ(seen.kind, "error");
    EXPECT_EQ(seen.code, "malformed_reply");
}

// A recorder of event-channel traffic on the listening side.
struct Heard {
    std::vector<std::string> lines;
    // The callbacks hold a pointer to this object, so it must stay in place for as long as events
    // can arrive. Events are taken as strings, and std::get throws on any other kind, so tests
    // using this send text only.
    EventCallbacks callbacks() {
        return {[this](const EncodableValue& e) { lines.push_back("event " + std::get<std::string>(e)); },
                [this](const std::string& code, const std::optional<std::string>& message,
                       const EncodableValue*) {
                    lines.push_back("error " + code + " " + message.value_or("null"));
                },
                [this] {
                    lines.push_back("done");
                }};
    }
};

TEST_F(Channels, EventStreamListenEventsErrorEndCancelAndListenAgain) {
    std::vector<std::string> native;
    EncodableValue lastArgs;
    std::unique_ptr<EventSink> kept;
    EventChannel(host_.get(), "test/events", methods())
        .setStreamHandler(std::make_unique<StreamHandlerFunctions>(
            [&](const EncodableValue* args,
                std::unique_ptr<EventSink> sink) -> std::unique_ptr<StreamHandlerError> {
                native.push_back("listen");
                // args may be dereferenced even when the listener passed nullptr, as the later
                // rounds do; it then points to a null value.
                lastArgs = *args;
                // An event sent while the listen call is still being handled must not get lost.
                sink->success(EncodableValue("connected"));
                // Keeping the sink lets the test send events after the handler returned. Each new
                // listen replaces it and destroys the one before.
                kept = std::move(sink);
                return nullptr;
            },
            [&](const EncodableValue*) -> std::unique_ptr<StreamHandlerError> {
                native.push_back("cancel");
                return nullptr;
            }));
    EventChannel listener(app_.get(), "test/events", methods());

    Heard first;
    EncodableValue args("filter");
    auto subscription = listener.listen(&args, first.callbacks());
    ASSERT_TRUE(run([&] { return first.lines.size() == 1; }));
    EXPECT_EQ(lastArgs, args);
    kept->success(EncodableValue("second"));
    kept->error("broken", std::nullopt);
    kept->endOfStream();
    // Events after the end of the stream are dropped, so four lines arrive: connected, second, the
    // error and done.
    kept->success(EncodableValue("after the end"));
    ASSERT_TRUE(run([&] { return first.lines.size() == 4; }));
    EXPECT_EQ(first.lines,
              (std::vector<std::string>{"event connected", "event second", "error broken null", "done"}));

    // Listening again starts a new stream; cancelling it stops its events.
    Heard second;
    // The first stream had already ended by itself, so replacing its subscription asks for no
    // cancel; the list of native calls at the end confirms it.
    subscription = listener.listen(nullptr, second.callbacks());
    ASSERT_TRUE(run([&] { return second.lines.size() == 1; }));
    // The handler replaces kept only on the next listen, so this pointer stays good through the
    // cancel.
    EventSink* sink = kept.get();
    subscription->cancel();
    // Waits for the third native call, listen, listen, cancel, so that the event below is sent
    // after the stream was cancelled on the native side.
    ASSERT_TRUE(run([&] { return native.size() == 3; }));
    sink->success(EncodableValue("after cancel"));
    Outcome marker = call("nobody/listens", "flush");  // one round trip: anything sent before it has arrived
    EXPECT_EQ(marker.kind, "notImplemented");
    EXPECT_EQ(second.lines, (std::vector<std::string>{"event connected"}));

    Heard third;
    // A cancelled channel can be listened to again, and the new stream starts with its own
    // "connected".
    subscription = listener.listen(nullptr, third.callbacks());
    ASSERT_TRUE(run([&] { return third.lines.size() == 1; }));
    EXPECT_EQ(third.lines, (std::vector<std::string>{"event connected"}));
    EXPECT_EQ(native, (std::vector<std::string>{"listen", "listen", "cancel", "listen"}));
}

// Speaks the event protocol by hand: listen and cancel are sent as plain method calls, so the
// answer to each can be checked on its own.
TEST_F(Channels, EventStreamProtocolAnswers) {
    int cancels = 0;
    EventChannel(host_.get(), "test/stream", methods())
        .setStreamHandler(std::make_unique<StreamHandlerFunctions>(
            [](const EncodableValue* args,
               std::unique_ptr<EventSink>) -> std::unique_ptr<StreamHandlerError> {
                // Accepts a stream without arguments and refuses any other, handing the arguments
                // back as the error's details.
                if (args->isNull())
                    return nullptr;
                return std::make_unique<StreamHandlerError>(
                    StreamHandlerError{"refused", "no filters", std::make_unique<EncodableValue>(*args)});
            },
            [&](const EncodableValue*) -> std::unique_ptr<StreamHandlerError> {
                ++cancels;
                return nullptr;
            }));
    EXPECT_EQ(call("test/stream", "cancel").code, "error");  // nothing to cancel
    EXPECT_EQ(call("test/stream", "listen").kind, "success");
    EXPECT_EQ(call("test/stream", "listen").kind, "success");  // a second listen cancels the first stream
    // One cancel from the second listen; the explicit cancel that follows makes it two.
    EXPECT_EQ(cancels, 1);
    EXPECT_EQ(call("test/stream", "cancel").kind, "success");
    EXPECT_EQ(cancels, 2);
    Outcome refused = call("test/stream", "listen", std::make_unique<EncodableValue>("x"));
    EXPECT_EQ(refused.code, "refused");
    EXPECT_EQ(refused.message, std::optional<std::string>("no filters"));
    EXPECT_EQ(refused.details, EncodableValue("x"));
    // A method other than listen and cancel is not part of the protocol.
    EXPECT_EQ(call("test/stream", "pause").kind, "notImplemented");

    Heard heard;
    auto subscription =
        EventChannel(app_.get(), "nobody/streams", methods()).listen(nullptr, heard.callbacks());
    ASSERT_TRUE(run([&] { return heard.lines.size() == 1; }));
    // rfind with position 0 tests for a prefix, so the wording after the code is left open. A
    // missing stream handler reaches the listener as an error event.
    EXPECT_EQ(heard.lines[0].rfind("error not_implemented", 0), 0u) << heard.lines[0];
}

// Delivery is queued: nothing arrives inside send, messages arrive in the order sent, and a message sent from
// a handler arrives after that handler returned and after the messages queued before it.
TEST_F(Channels, DeliveryIsQueuedInOrderAndNeverNested) {
    std::vector<std::string> log;
    app_->setMessageHandler("test/order", [&](const uint8_t* data, size_t size, BinaryReply reply) {
        std::string text(reinterpret_cast<const char*>(data), size);
        log.push_back(text + " begin");
        if (text == "m1") {
            // Sent while m2 and m3 are already waiting, so "back" must come after both.
            app_->send("test/back", data, size);
            backend_->runNested();  // a nested loop must not deliver m2 here
        }
        log.push_back(text + " end");
        reply(nullptr, 0);
    });
    host_->setMessageHandler("test/back",
                             [&](const uint8_t*, size_t, BinaryReply) { log.push_back("back"); });

    for (const char* text : {"m1", "m2", "m3"}) {
        host_->send("test/order", reinterpret_cast<const uint8_t*>(text), 2);
    }
    // Sending alone must not call a handler, even though sender and receiver share this thread.
    EXPECT_TRUE(log.empty());
    // Seven lines: a begin and an end for each of three messages, and one "back".
    ASSERT_TRUE(run([&] { return log.size() == 7; }));
    EXPECT_EQ(log, (std::vector<std::string>{"m1 begin", "m1 end", "m2 begin", "m2 end", "m3 begin", "m3 end",
                                             "back"}));
}

TEST_F(Channels, BytesAreCopiedAtEveryCrossing) {
    std::vector<uint8_t> received;
    std::vector<uint8_t> answer{1, 2, 3};
    app_->setMessageHandler("test/copy", [&](const uint8_t* data, size_t size, BinaryReply reply) {
        received.assign(data, data + size);
        reply(answer.data(), answer.size());
        // Overwriting the buffer straight after replying exposes a reply that only borrowed the
        // pointer: the sender would see 9, 9, 9.
        answer.assign({9, 9, 9});  // the reply already left
    });
    std::vector<uint8_t> message{'a', 'b', 'c'};
    std::optional<std::vector<uint8_t>> replied;
    host_->send("test/copy", message.data(), message.size(),
                [&](const uint8_t* data, size_t size) { replied.emplace(data, data + size); });
    // The message is still undelivered here, so a queue that kept the caller's pointer would
    // deliver x, x, x.
    message.assign({'x', 'x', 'x'});
    ASSERT_TRUE(run([&] { return replied.has_value(); }));
    EXPECT_EQ(received, (std::vector<uint8_t>{'a', 'b', 'c'}));
    EXPECT_EQ(*replied, (std::vector<uint8_t>{1, 2, 3}));
}

TEST_F(Channels, ResponseFromAWorkerThreadArrivesOnTheMainThread) {
    std::thread worker;
    MethodChannel(app_.get(), "test/worker", methods())
        .setMethodCallHandler([&](const MethodCall& call, std::unique_ptr<MethodResult> result) {
            // The call is only a reference for the length of the handler, so the worker gets its
            // own copy of the arguments.
            EncodableValue echo = *call.arguments();
            // The result can be moved but not copied; the thread takes it over and answers after
            // the handler has returned.
            worker = std::thread([result = std::move(result), echo]() mutable { result->success(echo); });
        });
    std::optional<EncodableValue> answer;
    std::thread::id answeredOn;
    MethodChannel(host_.get(), "test/worker", methods())
        .invokeMethod("work", std::make_unique<EncodableValue>(42),
                      std::make_unique<MethodResultFunctions>(
                          [&](const EncodableValue* value) {
                              answeredOn = std::this_thread::get_id();
                              answer = value ? *value : EncodableValue();
                          },
                          nullptr, nullptr));
    // Only a success callback was given, so any other outcome leaves the answer empty and fails
    // this wait.
    ASSERT_TRUE(run([&] { return answer.has_value(); }));
    // A thread that is still joinable when destroyed ends the program, so the join has to come
    // before the end of the test.
    worker.join();
    EXPECT_EQ(*answer, EncodableValue(42));
    // The worker answered, but the callback must run on the thread that runs the loop, which is
    // the test's own.
    EXPECT_EQ(answeredOn, std::this_thread::get_id());
}

// The C interface: a message is answered once; the second answer is refused.
TEST_F(Channels, AMessageIsAnsweredOnce) {
    // The starting values are the opposite of what is expected, so neither check can pass unless
    // the callback really ran and stored its results.
    struct Answers {
        bool first = false;
        bool second = true;
        bool delivered = false;
    } answers;
    // A C callback cannot capture, so the lambda reaches the answers through the user pointer.
    ue_messenger_set_callback(
        backend_->appSide(), "test/twice",
        [](UeMessengerRef messenger, const UeMessage* message, void* user) {
            auto* a = static_cast<Answers*>(user);
            const uint8_t byte = 1;
            a->first = ue_messenger_send_response(messenger, message->response_handle, &byte, 1);
            a->second = ue_messenger_send_response(messenger, message->response_handle, &byte, 1);
            a->delivered = true;
        },
        &answers);
    // A message without data is valid: a null pointer goes with size 0.
    ASSERT_TRUE(ue_messenger_send(ue_engine_get_messenger(backend_->engine()), "test/twice", nullptr, 0));
    ASSERT_TRUE(run([&] { return answers.delivered; }));
    EXPECT_TRUE(answers.first);
    EXPECT_FALSE(answers.second);
    // The registration still holds a pointer into this stack frame, so it is removed before the
    // frame goes.
    ue_messenger_set_callback(backend_->appSide(), "test/twice", nullptr, nullptr);
}

// Counts its living instances through a pointer, so a test can see when the registrar destroys
// them. The counter must outlive every plugin.
class CountingPlugin : public Plugin {
public:
    explicit CountingPlugin(int* alive) : alive_(alive) { ++*alive_; }
    ~CountingPlugin() override { --*alive_; }

private:
    int* alive_;
};

TEST_F(Channels, RegistrarsLiveUntilTheEngineStops) {
    // The name is the key: asking twice for one plugin gives the same handle, another name a
    // different one.
    UePluginRegistrarRef ref = ue_engine_get_plugin_registrar(backend_->engine(), "CountingPlugin");
    EXPECT_EQ(ref, ue_engine_get_plugin_registrar(backend_->engine(), "CountingPlugin"));
    EXPECT_NE(ref, ue_engine_get_plugin_registrar(backend_->engine(), "OtherPlugin"));

    PluginRegistrar* registrar = PluginRegistrarManager::instance().getRegistrar(ref);
    EXPECT_EQ(registrar, PluginRegistrarManager::instance().getRegistrar(ref));
    int alive = 0;
    // The registrar takes ownership, so nothing in the test destroys the plugin directly.
    registrar->addPlugin(std::make_unique<CountingPlugin>(&alive));
    MethodChannel(registrar->messenger(), "test/plugin", methods())
        .setMethodCallHandler([](const MethodCall&, std::unique_ptr<MethodResult> r) { r->success(true); });
    // The registrar's messenger belongs to the same engine, so the application side reaches a
    // handler set through it.
    EXPECT_EQ(call("test/plugin", "ping").value, EncodableValue(true));
    EXPECT_EQ(alive, 1);

    // Fetched while the engine still runs, to be tried again after it stopped.
    UeMessengerRef hostSide = ue_engine_get_messenger(backend_->engine());
    host_.reset();
    app_.reset();
    backend_.reset();
    // The counter drops back to 0 only if stopping the engine destroyed the registrar together
    // with its plugins.
    EXPECT_EQ(alive, 0);
    // The handle outlives its engine and refuses work.
    EXPECT_FALSE(ue_messenger_send(hostSide, "test/plugin", nullptr, 0));
}

}  // namespace
}  // namespace ue
