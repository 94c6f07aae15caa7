/*
 * Tests the path of a notice from a published state to the bubble on screen. The first tests check
 * plain values: equality and hash of a state, the colour for a type, the description of a message.
 * The fixture tests wrap a page in a NotificationFrame, publish through a cubit and watch the
 * host's signals. Deliveries are queued, so a test waits with waitUntil or settle before it looks
 * at the outcome.
 */
#include "platform/ui/floating_notice_host.h"
#include "platform/ui/tests/router_test_support.h"
#include "shell/notices/app_snack_bar.h"
#include "shell/notices/wrap_notification.h"

#include <gtest/gtest.h>
#include <QtWidgets/QLabel>

#include <memory>
#include <unordered_set>
#include <vector>

namespace tandrell::shell {
namespace {

using platform::ui::testkit::waitUntil;

TEST(UiNotificationStateTest, ValueEqualityTextFormAndHash) {
    const UiNotificationState wrong{"error", "Wrong code"};
    EXPECT_EQ(wrong, (UiNotificationState{"error", "Wrong code"}));
    EXPECT_NE(wrong, (UiNotificationState{"info", "Wrong code"}));
    EXPECT_EQ(wrong.toString(), "UiNotificationState(type: error, message: Wrong code)");
    // Four entries make three elements: the second equals `wrong` and is dropped, while a
    // different message and the empty state each count on their own. This needs the hash to agree
    // with equality.
    const std::unordered_set<UiNotificationState> set = {
        wrong, {"error", "Wrong code"}, {"error", "Other"}, {}};
    EXPECT_EQ(set.size(), 3u);
    EXPECT_TRUE(UiNotificationState{}.isEmpty());
}

TEST(UiNotificationStateTest, BackgroundByType) {
    const std::pair<const char*, QRgb> cases[] = {
        {"error", 0xFFF44336},   {"success", 0xFF4CAF50}, {"info", 0xFF2196F3},
        {"warning", 0xFF9E9E9E}, {"", 0xFF9E9E9E},
    };
    // The last two cases take the fallback: "warning" has no colour of its own and is grey, just
    // like an empty type.
    for (const auto& [type, colour] : cases) {
        EXPECT_EQ(UiNotificationCubit::colorForType(type).rgba(), colour) << type;
    }
}

TEST(AppSnackBarTest, DescribesTheFloatingMessage) {
    const auto plain = appSnackBar("Copied");
    EXPECT_EQ(plain.background.rgba(), 0xFF1E1E2E);
    EXPECT_EQ(plain.textColor.rgba(), 0xFFFFFFFF);
    EXPECT_EQ(plain.fontPixelSize, 14);
    EXPECT_EQ(plain.cornerRadius, 8);
    EXPECT_EQ(plain.duration, std::chrono::milliseconds(3000));
    EXPECT_EQ(appSnackBar("x", Qt::red).background, QColor(Qt::red));
}

class NotificationFrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The layout inside the frame takes over the label as a child, so deleting the frame
        // deletes the page too.
        frame = wrapNotification(new QLabel("page"), cubit);
        frame->resize(600, 400);
        frame->show();
        QObject::connect(frame->notices(), &platform::ui::FloatingNoticeHost::noticeShown,
                         [this](const QString& message) { shown.push_back(message); });
    }
    // Runs before the fixture's members are destroyed, so the frame and its subscription end while
    // `cubit` still exists.
    void TearDown() override { delete frame; }

    // Lets queued deliveries run.
    void settle() {
        // The condition never holds, so the wait runs to its limit of 50. Tests that expect
        // nothing to happen need this, as they have no event to wait for.
        waitUntil([] { return false; }, 50);
    }

    UiNotificationCubit cubit;
    NotificationFrame* frame = nullptr;
    std::vector<QString> shown;
};

// One missing field is enough: isEmpty() joins the two checks with "or", so the listener skips
// both of these states.
TEST_F(NotificationFrameTest, NoticesWithoutTypeOrMessageShowNothing) {
    cubit.notify("error", "");
    cubit.notify("", "text");
    settle();
    EXPECT_TRUE(shown.empty());
    EXPECT_FALSE(frame->notices()->showing());
}

TEST_F(NotificationFrameTest, ANoticeIsShownOnItsColourAndTheStateEmptiedAgain) {
    cubit.notify("warning", "Careful");
    ASSERT_TRUE(waitUntil([&] { return !shown.empty(); }));
    EXPECT_EQ(shown, std::vector<QString>{"Careful"});
    EXPECT_TRUE(cubit.state().isEmpty());
    QWidget* bubble = frame->notices()->currentBubble();
    ASSERT_NE(bubble, nullptr);
    const QImage image = bubble->grab().toImage();
    // Sampled in the middle of the top edge, clear of the rounded corners, where only the
    // background is painted.
    EXPECT_EQ(image.pixelColor(image.width() / 2, 2).rgba(), 0xFF9E9E9E) << "grey for an unknown type";
    EXPECT_EQ(bubble->findChild<QLabel*>()->textFormat(), Qt::PlainText);
}

TEST_F(NotificationFrameTest, TwoNoticesInARowAreShownOneAfterTheOther) {
    cubit.notify("error", "First");
    cubit.notify("success", "Second");
    // Both states are delivered although the second was published before the first was shown. One
    // bubble is up at a time, so "Second" waits in the queue until "First" is dismissed.
    ASSERT_TRUE(waitUntil([&] { return frame->notices()->queued() == 1; }));
    EXPECT_EQ(frame->notices()->currentMessage(), "First");
    frame->notices()->dismissCurrent();
    EXPECT_EQ(frame->notices()->currentMessage(), "Second");
    EXPECT_EQ(shown, (std::vector<QString>{"First", "Second"}));
}

TEST_F(NotificationFrameTest, TheSameNoticeIsShownAgainOnceTheFirstWasShown) {
    cubit.notify("info", "Saved");
    ASSERT_TRUE(waitUntil([&] { return shown.size() == 1; }));
    cubit.notify("info", "Saved");
    ASSERT_TRUE(waitUntil([&] { return shown.size() == 2; }));
    // Twice before the listener ran: one change only.
    frame->notices()->dismissCurrent();
    // The second call also clears a message that the first one brought up, so "Once" need not wait
    // behind it.
    frame->notices()->dismissCurrent();
    cubit.notify("info", "Once");
    cubit.notify("info", "Once");
    ASSERT_TRUE(waitUntil([&] { return std::count(shown.begin(), shown.end(), QString("Once")) > 0; }));
    settle();
    EXPECT_EQ(std::count(shown.begin(), shown.end(), QString("Once")), 1);
}

TEST_F(NotificationFrameTest, AMessageDismissesItselfAfterItsDuration) {
    // Declared before the frame that listens to it, so it is destroyed after that frame. The short
    // duration keeps the test from waiting for the default 3000 ms.
    UiNotificationCubit brief(std::chrono::milliseconds(30));
    std::unique_ptr<NotificationFrame> briefFrame(wrapNotification(new QLabel("page"), brief));
    briefFrame->show();
    std::vector<QString> seen;
    QObject::connect(briefFrame->notices(), &platform::ui::FloatingNoticeHost::noticeShown,
                     [&seen](const QString& message) { seen.push_back("shown " + message); });
    QObject::connect(briefFrame->notices(), &platform::ui::FloatingNoticeHost::noticeDismissed,
                     [&seen](const QString& message) { seen.push_back("dismissed " + message); });
    brief.notify("info", "Brief");
    EXPECT_TRUE(waitUntil([&] { return seen.size() == 2; }));
    EXPECT_EQ(seen, (std::vector<QString>{"shown Brief", "dismissed Brief"}));
    EXPECT_FALSE(briefFrame->notices()->showing());
}

TEST_F(NotificationFrameTest, FloatsAtTheBottomDetachedFromTheEdges) {
    cubit.notify("info", "Placed");
    ASSERT_TRUE(waitUntil([&] { return frame->notices()->showing(); }));
    const QRect bubble = frame->notices()->currentBubble()->geometry();
    EXPECT_EQ(bubble.left(), platform::ui::FloatingNoticeHost::kSideMargin);
    // QRect::right() is left + width - 1, the last column inside the bubble, so one more is
    // subtracted to get the gap. The same holds for bottom() below.
    EXPECT_EQ(frame->width() - bubble.right() - 1, platform::ui::FloatingNoticeHost::kSideMargin);
    EXPECT_EQ(frame->height() - bubble.bottom() - 1, platform::ui::FloatingNoticeHost::kBottomMargin);
}

}  // namespace
}  // namespace tandrell::shell
