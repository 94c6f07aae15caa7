// The plugin over the Qt port, driven from the application's side of a real channel.
#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QImageWriter>
#include <QScreen>
#include <QWidget>

#include "channel_driver.h"
#include "qt_window_port.h"
#include "ue/channels.h"
#include "window_manager/channel_contract.h"
#include "window_manager/window_manager_plugin.h"

namespace platform::window_manager {
namespace {

using testkit::ChannelDriver;

// Wraps the C-string keys as EncodableValue, so a test can write a call's arguments as one literal
// that mixes types, such as {kWidth, 1280} beside {kCenter, true}.
ue::EncodableValue map(std::initializer_list<std::pair<const char*, ue::EncodableValue>> entries) {
    ue::EncodableMap result;
    for (const auto& [key, value] : entries) {
        result.emplace(ue::EncodableValue(key), value);
    }
    return result;
}

// Encodes a plain 32 by 32 image in memory, so the test needs no icon file on disk. A failed write
// is reported with EXPECT, because gtest's ASSERT macros return nothing and can't be used in a
// function that returns a value.
std::vector<uint8_t> icoBytes() {
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(QColor(0x1e, 0x60, 0xe1));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "ico");
    EXPECT_TRUE(writer.write(image)) << writer.errorString().toStdString();
    return {bytes.begin(), bytes.end()};
}

// Wires a stub engine to a real QWidget through the plugin. The members are destroyed in reverse
// order: the registrar goes first, then the window, and the driver with its engine last. Keep the
// declarations in this order.
class QtPortTest : public ::testing::Test {
protected:
    // The pump handles whatever Qt events are pending and returns, so the driver can test its
    // condition again between rounds.
    QtPortTest() : driver_([] { QCoreApplication::processEvents(); }) {
        window_ = std::make_unique<QWidget>();
        registrar_ = std::make_unique<ue::PluginRegistrar>(driver_.registrar());
        // The port gets a plain pointer while the fixture keeps ownership, which lets a test
        // destroy the window with the plugin still attached.
        WindowManagerPlugin::attach(registrar_.get(), std::make_unique<QtWindowPort>(window_.get()));
    }

    ChannelDriver driver_;
    std::unique_ptr<QWidget> window_;
    std::unique_ptr<ue::PluginRegistrar> registrar_;
};

TEST_F(QtPortTest, OptionsShapeTheWindow) {
    ASSERT_EQ(driver_.call(method::kSetOptions, map({{option::kWidth, 1280},
                                                     {option::kHeight, 800},
                                                     {option::kMinimumWidth, 1024},
                                                     {option::kMinimumHeight, 640},
                                                     {option::kCenter, true},
                                                     {option::kTitle, "Tandrell ünïcode"},
                                                     {option::kBackgroundColor, 0},
                                                     {option::kSkipTaskbar, false}})),
              "null");
    // size() leaves out the window frame, so the width and height options are checked against the
    // content area.
    EXPECT_EQ(window_->size(), QSize(1280, 800));
    EXPECT_EQ(window_->minimumSize(), QSize(1024, 640));
    EXPECT_EQ(window_->windowTitle(), QStringLiteral("Tandrell ünïcode"));
    EXPECT_FALSE(window_->windowFlags().testFlag(Qt::Tool));
    // Centring is judged on the frame, title bar included, and within the available area, which
    // leaves out space taken by taskbars and the like.
    EXPECT_EQ(window_->frameGeometry().center(), window_->screen()->availableGeometry().center());

    // A size below the minimum is held at the minimum.
    ASSERT_EQ(driver_.call(method::kSetOptions, map({{option::kWidth, 300}, {option::kHeight, 200}})),
              "null");
    // The second call names no minimum, so this also shows that the minimum from the first call is
    // remembered: 300 by 200 becomes 1024 by 640.
    EXPECT_EQ(window_->size(), QSize(1024, 640));
}

// Several cases put a valid title beside one bad option. If options were applied one by one before
// all were checked, the title would end up as "changed" and the check after the loop would fail.
TEST_F(QtPortTest, BadArgumentsAreRefusedAndChangeNothing) {
    struct Case {
        const char* method;
        ue::EncodableValue arguments;
    };
    // The values cover wrong types (text for a number, 1 for a boolean, text for bytes), a
    // negative size, colours outside 32 bits (1 << 40 and -1), a missing argument and three bytes
    // that are too short for an icon header.
    const Case cases[] = {
        {method::kSetOptions, "wide"},
        {method::kSetOptions, map({{option::kTitle, "changed"}, {option::kWidth, "wide"}})},
        {method::kSetOptions, map({{option::kTitle, "changed"}, {option::kHeight, -5}})},
        {method::kSetOptions, map({{option::kTitle, "changed"}, {option::kCenter, 1}})},
        {method::kSetOptions, map({{option::kTitle, 3}})},
        {method::kSetOptions,
         map({{option::kTitle, "changed"}, {option::kBackgroundColor, int64_t(1) << 40}})},
        {method::kSetPreventClose, 1},
        {method::kSetPreventClose, ue::EncodableValue()},
        {method::kSetBackgroundColor, "red"},
        {method::kSetBackgroundColor, -1},
        {method::kSetIcon, "icon.ico"},
        {method::kSetIcon, std::vector<uint8_t>{1, 2, 3}},
    };
    // The starting state is set on the widget directly, not through the channel, so the comparison
    // after the loop doesn't depend on the calls being tested.
    window_->setWindowTitle(QStringLiteral("before"));
    window_->resize(400, 300);
    for (const Case& c : cases) {
        std::string answer = driver_.call(c.method, c.arguments);
        // rfind with position 0 can match only at the start, so this checks the error code and
        // leaves the message text free.
        EXPECT_EQ(answer.rfind(std::string("error ") + kInvalidArgument + ": ", 0), 0u)
            << c.method << " answered " << answer;
    }
    EXPECT_EQ(window_->windowTitle(), QStringLiteral("before"));
    EXPECT_EQ(window_->size(), QSize(400, 300));
    EXPECT_TRUE(window_->windowIcon().isNull());
    // A name the plugin doesn't know is answered differently from a known method with bad
    // arguments.
    EXPECT_EQ(driver_.call("setFullScreen", true), "notImplemented");
}

// The window is shown first, since a hidden one couldn't prove that a refused close leaves it
// visible.
TEST_F(QtPortTest, ClosingIsPreventedOnlyWhileAskedAndReported) {
    ASSERT_EQ(driver_.call(method::kShow), "null");
    ASSERT_EQ(driver_.call(method::kSetPreventClose, true), "null");
    driver_.takeEvents();

    // QWidget::close returns false when the close event was ignored, which is how a prevented
    // close looks to the host.
    EXPECT_FALSE(window_->close());
    EXPECT_TRUE(window_->isVisible());
    ASSERT_TRUE(driver_.waitForEvent(event::kClose));

    ASSERT_EQ(driver_.call(method::kSetPreventClose, false), "null");
    // Drops the close event of the refused attempt. Without this the loop below would find it and
    // fail.
    driver_.takeEvents();
    EXPECT_TRUE(window_->close());
    EXPECT_FALSE(window_->isVisible());
    // Waiting for the hide event lets the channel deliver what the second close caused before the
    // loop looks for an unwanted close event.
    ASSERT_TRUE(driver_.waitForEvent(event::kHide));
    for (const std::string& event : driver_.takeEvents()) {
        EXPECT_NE(event, std::string(method::kOnEvent) + " \"close\"");
    }
}

// Each change is checked from two sides, as an event sent to the application and as the answer to
// a query.
TEST_F(QtPortTest, ShowHideMinimiseAndFocusAreReportedAndAnswered) {
    EXPECT_EQ(driver_.call(method::kIsVisible), "false");
    ASSERT_EQ(driver_.call(method::kShow), "null");
    EXPECT_TRUE(driver_.waitForEvent(event::kShow));
    EXPECT_EQ(driver_.call(method::kIsVisible), "true");

    ASSERT_EQ(driver_.call(method::kMinimize), "null");
    EXPECT_TRUE(driver_.waitForEvent(event::kMinimize));
    EXPECT_EQ(driver_.call(method::kIsMinimized), "true");

    // Focus brings a minimised window back first.
    ASSERT_EQ(driver_.call(method::kFocus), "null");
    EXPECT_TRUE(driver_.waitForEvent(event::kRestore));
    EXPECT_EQ(driver_.call(method::kIsMinimized), "false");
    // Activation is granted by the window system some time after the request, so the state is
    // polled before isFocused is asked.
    EXPECT_TRUE(driver_.runUntil([&] { return window_->isActiveWindow(); }));
    EXPECT_EQ(driver_.call(method::kIsFocused), "true");
    EXPECT_TRUE(driver_.waitForEvent(event::kFocus));

    ASSERT_EQ(driver_.call(method::kHide), "null");
    EXPECT_TRUE(driver_.waitForEvent(event::kHide));
    EXPECT_EQ(driver_.call(method::kIsVisible), "false");

    // A hidden window comes back with the focus.
    ASSERT_EQ(driver_.call(method::kFocus), "null");
    EXPECT_TRUE(driver_.waitForEvent(event::kShow));
    EXPECT_TRUE(window_->isVisible());
}

TEST_F(QtPortTest, AnIconFileBecomesTheWindowIcon) {
    ASSERT_EQ(driver_.call(method::kSetIcon, icoBytes()), "null");
    EXPECT_FALSE(window_->windowIcon().isNull());
}

TEST_F(QtPortTest, AnOpaqueBackgroundIsPaintedUnderTheContentAndATransparentOneAddsNothing) {
    window_->resize(40, 30);
    // The colour before any call is the reference for the transparent case at the end. Pixel (5,
    // 5) lies well inside the 40 by 30 window, and grab renders the widget without showing it.
    const QColor plain = window_->grab().toImage().pixelColor(5, 5);
    auto* child = new QWidget(window_.get());
    // A child inherits its parent's palette, so a background set through the window's palette
    // could leak into it. This copy is compared after the call.
    const QPalette inherited = child->palette();

    // 0xFF040B1B doesn't fit a signed 32-bit integer, hence int64_t. It is alpha FF, red 04, green
    // 0B and blue 1B.
    ASSERT_EQ(driver_.call(method::kSetBackgroundColor, int64_t(0xFF040B1B)), "null");
    EXPECT_EQ(window_->grab().toImage().pixelColor(5, 5), QColor(0x04, 0x0B, 0x1B));
    EXPECT_EQ(child->palette(), inherited) << "the views inside keep their colours";

    // With alpha 0 the earlier colour must vanish too, not just stay unchanged.
    ASSERT_EQ(driver_.call(method::kSetBackgroundColor, 0), "null");
    EXPECT_EQ(window_->grab().toImage().pixelColor(5, 5), plain);
}

// The calls carry no arguments, so setIcon answering with the window error shows that the missing
// window is noticed before the arguments are checked. An unknown name is still notImplemented,
// window or not.
TEST_F(QtPortTest, WithoutAWindowEveryKnownCallSaysSo) {
    window_.reset();
    for (const char* name :
         {method::kEnsureInitialized, method::kShow, method::kIsFocused, method::kSetIcon}) {
        EXPECT_EQ(driver_.call(name),
                  std::string("error ") + kNoWindow + ": The host has no top-level window")
            << name;
    }
    EXPECT_EQ(driver_.call("maximize"), "notImplemented");
}

}  // namespace
}  // namespace platform::window_manager
