/*
 * Drives a notice host attached to a plain widget and reads back what it shows. A notice passed to
 * show() appears at once when nothing is up and otherwise waits in a queue; it leaves through
 * dismissCurrent() or when its own duration runs out, and the next one then takes its place. The
 * last test covers the static lookup that finds a host from a view nested inside its area.
 */
#include "platform/ui/floating_notice_host.h"
#include "router_test_support.h"

#include <gtest/gtest.h>
#include <QtWidgets/QLabel>

namespace platform::ui {
namespace {

FloatingNotice notice(const QString& text, int durationMs = 3000) {
    FloatingNotice out;
    out.message = text;
    out.duration = std::chrono::milliseconds(durationMs);
    return out;
}

TEST(FloatingNoticeHostTest, QueuesNoticesAndShowsOneAtATime) {
    QWidget area;
    area.resize(400, 300);
    area.show();
    FloatingNoticeHost host(&area);
    host.show(notice("one"));
    host.show(notice("two"));
    EXPECT_EQ(host.currentMessage(), "one");
    // The count leaves out the notice on screen: two were shown, one is up, so one is queued.
    EXPECT_EQ(host.queued(), 1u);
    host.dismissCurrent();
    EXPECT_EQ(host.currentMessage(), "two");
    host.dismissCurrent();
    EXPECT_FALSE(host.showing());
}

TEST(FloatingNoticeHostTest, EachNoticeGoesAfterItsOwnDuration) {
    QWidget area;
    area.resize(400, 300);
    area.show();
    FloatingNoticeHost host(&area);
    std::vector<QString> dismissed;
    QObject::connect(&host, &FloatingNoticeHost::noticeDismissed,
                     [&](const QString& m) { dismissed.push_back(m); });
    host.show(notice("short", 20));
    host.show(notice("next", 20));
    ASSERT_TRUE(testkit::waitUntil([&] { return dismissed.size() == 2; }));
    EXPECT_EQ(dismissed, (std::vector<QString>{"short", "next"}));
}

TEST(FloatingNoticeHostTest, ShowsTextAsPlainTextNeverAsMarkup) {
    QWidget area;
    area.resize(400, 300);
    area.show();
    FloatingNoticeHost host(&area);
    host.show(notice("<b>bold</b> <img src=x>"));
    auto* label = host.currentBubble()->findChild<QLabel*>();
    ASSERT_NE(label, nullptr);
    // QLabel's default format guesses rich text from tags, so the format is checked as well as the
    // text.
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_EQ(label->text(), "<b>bold</b> <img src=x>");
}

TEST(FloatingNoticeHostTest, TheNearestAreaIsFoundFromAnyViewInside) {
    QWidget outer;
    auto* inner = new QWidget(&outer);
    auto* leaf = new QWidget(inner);
    EXPECT_EQ(FloatingNoticeHost::of(leaf), nullptr);
    auto* outerHost = new FloatingNoticeHost(&outer);
    // The search climbs past inner, which has no host yet. Once inner gets one, the same call
    // stops there, because the closer host wins.
    EXPECT_EQ(FloatingNoticeHost::of(leaf), outerHost);
    auto* innerHost = new FloatingNoticeHost(inner);
    EXPECT_EQ(FloatingNoticeHost::of(leaf), innerHost);
}

}  // namespace
}  // namespace platform::ui
