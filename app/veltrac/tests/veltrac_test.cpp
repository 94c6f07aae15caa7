/*
 * Runs the Veltrac facade against a stub engine in the same process, with the tests playing the
 * plugin's host side. A test first chooses the host's behaviour through answer (method calls) or
 * send (events), then calls the facade and lets the event loop carry the messages across.
 * Afterwards it compares the result with what the host recorded, what was printed through Qt's
 * message handler, or what the listener heard. VeltracChannelTest serves the method channel and
 * ConnectionStreamTest the event channel, both on top of StubEngineFixture.
 */
#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include <ue/channels/method_channel.h>
#include <ue/channels/standard_method_codec.h>
#include <QCoreApplication>
#include <QtMessageHandler>

#include "core/channels/platform_exception.h"
#include "stub_engine_fixture.h"
#include "testing/support/wait_for.h"
#include "veltrac/veltrac.h"

namespace tandrell::veltrac {
namespace {

using ue::EncodableList;
using ue::EncodableMap;
using ue::EncodableValue;

// Values with their kind: 5i for integers (either width), 5d for reals, "t" for texts.
std::string describe(const EncodableValue& value) {
    std::ostringstream out;
    if (value.isNull()) {
        out << "null";
    } else if (const auto* b = std::get_if<bool>(&value)) {
        out << (*b ? "true" : "false");
    } else if (std::holds_alternative<int32_t>(value) || std::holds_alternative<int64_t>(value)) {
        out << value.longValue() << 'i';
    } else if (const auto* d = std::get_if<double>(&value)) {
        // A whole real prints without a decimal point, so 480.0 becomes 480d and just the suffix
        // tells it from the integer 480i.
        out << *d << 'd';
    } else if (const auto* s = std::get_if<std::string>(&value)) {
        out << '"' << *s << '"';
    } else if (const auto* list = std::get_if<EncodableList>(&value)) {
        out << '[';
        for (std::size_t i = 0; i < list->size(); ++i) {
            out << (i ? ", " : "") << describe((*list)[i]);
        }
        out << ']';
    } else if (const auto* map = std::get_if<EncodableMap>(&value)) {
        out << '{';
        bool first = true;
        // Entries appear in the map's own iteration order, and the expected texts in the tests
        // depend on that order.
        for (const auto& [k, v] : *map) {
            out << (first ? "" : ", ") << describe(k) << ": " << describe(v);
            first = false;
        }
        out << '}';
    } else {
        // A kind that no branch above handles prints as a question mark, so a comparison fails
        // visibly instead of throwing.
        out << "?";
    }
    return out.str();
}

// The host side of the plugin's channels, answering as told.
class VeltracChannelTest : public testkit::StubEngineFixture {
protected:
    void SetUp() override {
        // The base class creates the engine and both messengers, so it has to run before the
        // channel and the facade are built on them.
        StubEngineFixture::SetUp();
        channel_ = std::make_unique<ue::MethodChannel>(hostMessenger(), kMethodChannelName,
                                                       &ue::StandardMethodCodec::instance());
        channel_->setMethodCallHandler(
            [this](const ue::MethodCall& call, std::unique_ptr<ue::MethodResult> result) {
                // The call is recorded before it is answered, so it shows up in calls even when
                // the answer is an error or "not implemented".
                calls.push_back(call.methodName() + " " + describe(*call.arguments()));
                answer(call.methodName(), *result);
            });
        facadeHolder = std::make_unique<Veltrac>(appMessenger());
        previousHandler_ = qInstallMessageHandler(&VeltracChannelTest::capture);
        // Clearing after the handler is installed drops lines left over from an earlier test,
        // because the list outlives the fixture.
        printed().clear();
    }
    void TearDown() override {
        qInstallMessageHandler(previousHandler_);
        // The handler captures this, so it is removed while the fixture and the engine still
        // exist.
        channel_->setMethodCallHandler(nullptr);
        StubEngineFixture::TearDown();
    }

    // Qt takes a plain function pointer as message handler, which cannot carry a fixture pointer;
    // the captured lines therefore live in a static list that all tests of the process share.
    static std::vector<std::string>& printed() {
        static std::vector<std::string> lines;
        return lines;
    }
    static void capture(QtMsgType, const QMessageLogContext&, const QString& text) {
        printed().push_back(text.toStdString());
    }

    // Looked up again at each call, so a test can assign a new function at any point and the next
    // call uses it. The default reports success with true.
    std::function<void(const std::string&, ue::MethodResult&)> answer = [](const std::string&,
                                                                           ue::MethodResult& r) {
        r.success(EncodableValue(true));
    };
    std::vector<std::string> calls;
    std::unique_ptr<Veltrac> facadeHolder;
    Veltrac& facade() { return *facadeHolder; }

private:
    std::unique_ptr<ue::MethodChannel> channel_;
    QtMessageHandler previousHandler_ = nullptr;
};

// The name becomes part of the test's name, so it must be unique within the list and made of
// letters, digits or underscores. The facade is a parameter of run because the cases are built
// before any SetUp has created one.
struct OperationCase {
    const char* name;
    std::function<QCoro::Task<GestureResult>(Veltrac&)> run;
    std::string sent;
};

class VeltracOperations : public VeltracChannelTest, public ::testing::WithParamInterface<OperationCase> {};

TEST_P(VeltracOperations, SendsTheMethodWithItsArgumentKinds) {
    const auto result = tandrell::testkit::waitFor(GetParam().run(facade()));
    EXPECT_EQ(result, GestureResult::success);
    // The size check is an ASSERT because the next line indexes the first element.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], GetParam().sent);
}

// These texts fix the argument kinds as well as the values: coordinates written as integers, such
// as tap(480, 540), must arrive as reals, and durations as integers. Arguments left out of a call
// show the facade's defaults, such as 100 for tap. The drag duration of 5000000000 is above the
// 32-bit maximum of 2147483647 and must arrive whole. An operation without arguments sends null
// rather than an empty map.
INSTANTIATE_TEST_SUITE_P(
    Operations, VeltracOperations,
    ::testing::Values(
        OperationCase{"tap", [](Veltrac& v) { return v.tap(480, 540); },
                      R"(tap {"duration": 100i, "x": 480d, "y": 540d})"},
        OperationCase{"doubleTap", [](Veltrac& v) { return v.doubleTap(1.5, 2); },
                      R"(doubleTap {"delay": 100i, "x": 1.5d, "y": 2d})"},
        OperationCase{"longPress", [](Veltrac& v) { return v.longPress(800, 1, 2); },
                      R"(longPress {"duration": 800i, "x": 1d, "y": 2d})"},
        OperationCase{"rightClick", [](Veltrac& v) { return v.rightClick(3, 4); },
                      R"(rightClick {"duration": 50i, "x": 3d, "y": 4d})"},
        OperationCase{"middleClick", [](Veltrac& v) { return v.middleClick(3, 4); },
                      R"(middleClick {"duration": 50i, "x": 3d, "y": 4d})"},
        OperationCase{
            "mouseWheel", [](Veltrac& v) { return v.mouseWheel(1, 2, 0, -3, 0, 2, "line"); },
            R"(mouseWheel {"deltaX": 0d, "deltaY": -3d, "ticksX": 0i, "ticksY": 2i, "unit": "line", )"
            R"("x": 1d, "y": 2d})"},
        OperationCase{"swipe", [](Veltrac& v) { return v.swipe(0, 0, 10, 20, 300); },
                      R"(swipe {"duration": 300i, "endX": 10d, "endY": 20d, "startX": 0d, "startY": 0d})"},
        OperationCase{"scroll", [](Veltrac& v) { return v.scroll(0, 0, 10, 20, 300); },
                      R"(scroll {"duration": 300i, "endX": 10d, "endY": 20d, "startX": 0d, "startY": 0d})"},
        OperationCase{
            "drag", [](Veltrac& v) { return v.drag(0, 0, 10, 20, 5000000000); },
            R"(drag {"duration": 5000000000i, "endX": 10d, "endY": 20d, "startX": 0d, "startY": 0d})"},
        OperationCase{"pinch", [](Veltrac& v) { return v.pinch(5, 6, 200); },
                      R"(pinch {"centerX": 5d, "centerY": 6d, "distance": 200d, "duration": 500i})"},
        OperationCase{"zoom", [](Veltrac& v) { return v.zoom(5, 6, 50); },
                      R"(zoom {"centerX": 5d, "centerY": 6d, "distance": 50d, "duration": 500i})"},
        OperationCase{"inputText", [](Veltrac& v) { return v.inputText("Hi!"); },
                      R"(inputText {"text": "Hi!"})"},
        OperationCase{"pressKey", [](Veltrac& v) { return v.pressKey("c", {"ctrl"}, 2); },
                      R"(pressKey {"key": "c", "modifiers": ["ctrl"], "repeat": 2i})"},
        OperationCase{"keyAction", [](Veltrac& v) { return v.pressArrowLeft(); }, "pressArrowLeft null"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(VeltracChannelTest, ErrorCodesBecomeResultsAndArePrinted) {
    // The last two rows pin the fallback: a code outside the mapping and a known code in lower
    // case both give unknownError.
    const std::vector<std::pair<std::string, GestureResult>> table = {
        {"SERVICE_NOT_RUNNING", GestureResult::serviceNotRunning},
        {"GESTURE_CANCELLED", GestureResult::cancelled},
        {"PERMISSION_DENIED", GestureResult::permissionNotGranted},
        {"UNSUPPORTED", GestureResult::platformNotSupported},
        {"UNSUPPORTED_ACTION", GestureResult::platformNotSupported},
        {"NOT_SUPPORTED", GestureResult::platformNotSupported},
        {"UNAVAILABLE", GestureResult::platformNotSupported},
        {"INJECTION_FAILED", GestureResult::unknownError},
        {"unsupported", GestureResult::unknownError},
    };
    for (const auto& [code, expected] : table) {
        // The code is copied into the closure, so the stored function does not depend on the
        // loop's own variables.
        answer = [code = code](const std::string&, ue::MethodResult& r) {
            r.error(code, "why");
        };
        // Cleared for each row, since the comparison below expects exactly one printed line.
        printed().clear();
        EXPECT_EQ(tandrell::testkit::waitFor(facade().tap(1, 1)), expected) << code;
        EXPECT_EQ(printed(), std::vector<std::string>{"Veltrac error: " + code + " - why"});
    }
    // An error without a message prints the word null in its place. This part goes through
    // pressEnter instead of tap, so a key action's error is covered too.
    answer = [](const std::string&, ue::MethodResult& r) {
        r.error("X", std::nullopt);
    };
    printed().clear();
    EXPECT_EQ(tandrell::testkit::waitFor(facade().pressEnter()), GestureResult::unknownError);
    EXPECT_EQ(printed(), std::vector<std::string>{"Veltrac error: X - null"});
}

// Turns the exception into a text inside a coroutine, so that waitFor returns something to
// compare. Exceptions of other types pass through and fail the test. Taking the task by value
// keeps it alive in this frame while it is awaited.
QCoro::Task<std::string> failureOf(QCoro::Task<GestureResult> task) {
    try {
        co_await task;
    } catch (const core::MissingPluginException&) {
        co_return "missing plugin";
    }
    co_return "no failure";
}

TEST_F(VeltracChannelTest, ErrorLinesDoNotEchoTheAgentsKeyName) {
    answer = [](const std::string&, ue::MethodResult& r) {
        r.error("UNSUPPORTED", "Unsupported key: secret-ish");
    };
    EXPECT_EQ(tandrell::testkit::waitFor(facade().pressKey("secret-ish", {}, 1)),
              GestureResult::platformNotSupported);
    // The text after "Unsupported key: " is replaced by its length: "secret-ish" has 10
    // characters. The code still maps to its usual result.
    EXPECT_EQ(printed(),
              std::vector<std::string>{"Veltrac error: UNSUPPORTED - Unsupported key: (10 characters)"});
}

TEST_F(VeltracChannelTest, NotImplementedPropagates) {
    // Unlike an error code, this answer must surface as an exception and not as a GestureResult.
    // It is checked for a call with arguments, for one without, and for a facade that has no
    // messenger at all.
    answer = [](const std::string&, ue::MethodResult& r) {
        r.notImplemented();
    };
    EXPECT_EQ(tandrell::testkit::waitFor(failureOf(facade().tap(1, 1))), "missing plugin");
    EXPECT_EQ(tandrell::testkit::waitFor(failureOf(facade().pressTab())), "missing plugin");
    Veltrac unplugged(nullptr);
    EXPECT_EQ(tandrell::testkit::waitFor(failureOf(unplugged.tap(1, 1))), "missing plugin");
}

TEST_F(VeltracChannelTest, ScreenSizeReadsDefaultsAndErrors) {
    EncodableMap reply;
    // The map is captured by reference, so assigning to reply below changes the next answer
    // without replacing the function.
    answer = [&reply](const std::string&, ue::MethodResult& r) {
        r.success(EncodableValue(reply));
    };

    // Keys that ScreenInfo has no field for, such as densityDpi, are ignored.
    reply = {
        {"width", 1920}, {"height", 1080}, {"density", 1.25}, {"scaledDensity", 1.0}, {"densityDpi", 96}};
    EXPECT_EQ(tandrell::testkit::waitFor(facade().getScreenSize()), (ScreenInfo{1920, 1080, 1.25}));

    // Missing keys take ScreenInfo's initial values: no width gives 0 and no density gives 1.0.
    reply = {{"height", 1080}};
    EXPECT_EQ(tandrell::testkit::waitFor(facade().getScreenSize()), (ScreenInfo{0, 1080, 1.0}));

    // A success without a value gives no screen at all, which differs from an empty map filled
    // with defaults.
    answer = [](const std::string&, ue::MethodResult& r) {
        r.success();
    };
    EXPECT_EQ(tandrell::testkit::waitFor(facade().getScreenSize()), std::nullopt);

    answer = [](const std::string&, ue::MethodResult& r) {
        r.error("UNAVAILABLE", "no screen");
    };
    printed().clear();
    EXPECT_EQ(tandrell::testkit::waitFor(facade().getScreenSize()), std::nullopt);
    // This line has its own prefix and leaves out the code, unlike the lines printed for gesture
    // errors.
    EXPECT_EQ(printed(), std::vector<std::string>{"Veltrac.getScreenSize error: no screen"});
}

TEST_F(VeltracChannelTest, ScreenSizeOfTheWrongShapeFails) {
    // The width is sent as text, and it must be refused with std::invalid_argument instead of
    // being parsed into 1920.
    EncodableMap reply{{"width", "1920"}};
    answer = [&reply](const std::string&, ue::MethodResult& r) {
        r.success(EncodableValue(reply));
    };
    // A coroutine lambda reads its captures from the closure object, so the closure must outlive
    // the task; the named variable lasts until waitFor has returned.
    auto failed = [this]() -> QCoro::Task<bool> {
        try {
            co_await facade().getScreenSize();
        } catch (const std::invalid_argument&) {
            co_return true;
        }
        co_return false;
    };
    EXPECT_TRUE(tandrell::testkit::waitFor(failed()));
}

TEST_F(VeltracChannelTest, RequestPermissionAsksSettingsOnlyWhenNotGranted) {
    // The default answer of true means the permission is already there, so the settings call must
    // not follow.
    EXPECT_TRUE(tandrell::testkit::waitFor(facade().requestPermission()));
    EXPECT_EQ(calls, std::vector<std::string>{"isPermissionGranted null"});

    calls.clear();
    answer = [](const std::string& method, ue::MethodResult& r) {
        if (method == "isPermissionGranted") {
            // An error from the permission check counts as not granted: the facade goes on to open
            // the settings, and true from that second call becomes the result.
            r.error("PERMISSION_DENIED", "no");
        } else {
            r.success(EncodableValue(true));
        }
    };
    EXPECT_TRUE(tandrell::testkit::waitFor(facade().requestPermission()));
    EXPECT_EQ(calls,
              (std::vector<std::string>{"isPermissionGranted null", "openAccessibilitySettings null"}));
}

// The host side of the event channel: each listen gets the events the test chose.
class ConnectionStreamTest : public testkit::StubEngineFixture {
protected:
    struct Heard {
        std::vector<bool> values;
        std::vector<std::string> errors;
    };

    void SetUp() override {
        StubEngineFixture::SetUp();
        events_ = std::make_unique<ue::EventChannel>(hostMessenger(), kEventChannelName,
                                                     &ue::StandardMethodCodec::instance());
        events_->setStreamHandler(std::make_unique<ue::StreamHandlerFunctions>(
            [this](const EncodableValue*,
                   std::unique_ptr<ue::EventSink> sink) -> std::unique_ptr<ue::StreamHandlerError> {
                ++listens;
                // Events go out while the listen call is still being handled, so send must be set
                // before the test opens its stream.
                send(*sink);
                // The sink is kept until TearDown, so the host's end of the stream stays alive
                // after this handler returns.
                sinks_.push_back(std::move(sink));
                return nullptr;
            },
            [this](const EncodableValue*) -> std::unique_ptr<ue::StreamHandlerError> {
                ++cancels;
                return nullptr;
            }));
        facade = std::make_unique<Veltrac>(appMessenger());
    }
    void TearDown() override {
        // The facade goes before the base class destroys the messenger it was built on, and the
        // sinks go before their channel's handler is removed.
        facade.reset();
        sinks_.clear();
        events_->setStreamHandler(nullptr);
        StubEngineFixture::TearDown();
    }

    // Both callbacks hold a reference to heard, so it must outlive the stream. The tests declare
    // it first, which makes it the last of the two to be destroyed.
    ConnectionStream::Listener recordInto(Heard& heard) {
        return {[&heard](bool connected) { heard.values.push_back(connected); },
                [&heard](const std::string& error) {
                    heard.errors.push_back(error);
                }};
    }
    // Lets every queued delivery through the engine run.
    void deliver() {
        QCoreApplication::processEvents();
        // Handling one message may queue another, so this repeats until a run reports nothing
        // done. The second processEvents() then handles the Qt events that those deliveries
        // posted.
        while (ue_stub_engine_run_pending(engine()) > 0) {
        }
        QCoreApplication::processEvents();
    }

    std::function<void(ue::EventSink&)> send = [](ue::EventSink& sink) {
        sink.success(
            EncodableValue(EncodableMap{{EncodableValue("event"), EncodableValue("onServiceConnected")}}));
    };
    std::unique_ptr<Veltrac> facade;
    int listens = 0;
    int cancels = 0;

private:
    std::unique_ptr<ue::EventChannel> events_;
    std::vector<std::unique_ptr<ue::EventSink>> sinks_;
};

TEST_F(ConnectionStreamTest, EachEventBecomesAValueOrAnError) {
    const auto event = [](EncodableValue name) {
        return EncodableValue(EncodableMap{{EncodableValue("event"), std::move(name)}});
    };
    struct Case {
        const char* name;
        std::function<void(ue::EventSink&)> send;
        std::vector<bool> values;
        std::vector<std::string> errors;
    };
    // A value of true needs a map whose "event" entry is the text onServiceConnected; another
    // name, a missing name or a payload that is not a map gives false. A name of another type is
    // reported as an error, and an error event becomes "code: message", with null for a missing
    // message.
    const Case cases[] = {
        {"the plugin's connection event",
         [&](ue::EventSink& s) { s.success(event(EncodableValue("onServiceConnected"))); },
         {true},
         {}},
        {"another event name",
         [&](ue::EventSink& s) { s.success(event(EncodableValue("onServiceLost"))); },
         {false},
         {}},
        {"a map without a name",
         [](ue::EventSink& s) { s.success(EncodableValue(EncodableMap{})); },
         {false},
         {}},
        {"not a map", [](ue::EventSink& s) { s.success(EncodableValue("onServiceConnected")); }, {false}, {}},
        {"a name that is not a text",
         [&](ue::EventSink& s) { s.success(event(EncodableValue(1))); },
         {},
         {"connection event: \"event\" is not a text"}},
        {"an error event",
         [](ue::EventSink& s) { s.error("UNAVAILABLE", "no service"); },
         {},
         {"UNAVAILABLE: no service"}},
        {"an error without a message", [](ue::EventSink& s) { s.error("X"); }, {}, {"X: null"}},
        {"several events, in order",
         [&](ue::EventSink& s) {
             // The middle event gives false without ending the stream, so the listener hears true,
             // false, true in that order.
             s.success(event(EncodableValue("onServiceConnected")));
             s.success(event(EncodableValue("later")));
             s.success(event(EncodableValue("onServiceConnected")));
         },
         {true, false, true},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        send = c.send;
        Heard heard;
        // The stream has to stay in a variable during deliver(), because destroying it ends the
        // listen.
        auto stream = facade->connectionStream(recordInto(heard));
        deliver();
        EXPECT_EQ(heard.values, c.values);
        EXPECT_EQ(heard.errors, c.errors);
    }
}

TEST_F(ConnectionStreamTest, EachAccessIsItsOwnListenAndEndsWhenDestroyed) {
    for (int access = 1; access <= 2; ++access) {
        SCOPED_TRACE(access);
        Heard heard;
        auto stream = facade->connectionStream(recordInto(heard));
        deliver();
        EXPECT_EQ(listens, access);
        EXPECT_EQ(heard.values, std::vector<bool>{true}) << "one event per listen";
        // On the second pass the first stream has already been cancelled, so listens is 2 and
        // cancels is 1 here, then 2 after the reset.
        EXPECT_EQ(cancels, access - 1);
        stream.reset();
        // The cancel travels to the host as a message too, so it is counted after another
        // delivery.
        deliver();
        EXPECT_EQ(cancels, access);
    }
}

TEST_F(ConnectionStreamTest, WithoutAMessengerTheStreamFailsAtOnce) {
    Veltrac unplugged(nullptr);
    Heard heard;
    auto stream = unplugged.connectionStream(recordInto(heard));
    // There is no deliver() before these checks: the error must have reached the listener by the
    // time connectionStream() returns.
    EXPECT_TRUE(heard.values.empty());
    EXPECT_EQ(heard.errors, std::vector<std::string>{
                                "No implementation found for the event channel com.orbemind.veltrac/events"});
}

}  // namespace
}  // namespace tandrell::veltrac

// The application object is created before any test runs, because the fixture's zero-interval
// QTimer and processEvents() depend on it.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
