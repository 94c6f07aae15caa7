/*
 * Checks the parts of a chat bubble that can be tested without painting: the delivery mark of a
 * message, the geometry of the backdrop and the short date text. The tests share no state and call
 * free functions with plain inputs. Phase, scroll offset and current time are passed in as
 * arguments, so no test has to wait or read the clock. The status and timestamp tests walk a table
 * of cases, while the size and backdrop tests compare fixed figures.
 */
#include "chat/screens/bubble/chat_background.h"
#include "chat/screens/bubble/compact_timestamp.h"
#include "chat/screens/bubble/message_status_icon.h"
#include "chat/screens/bubble/tests/bubble_fixture.h"

#include <gtest/gtest.h>

namespace tandrell::chat::screens {
namespace {

using namespace testkit;
using core::models::GetChatMessagesItemReadDeliveryInfo;
using Kind = MessageStatusKind;

// Takes the two flags separately so that a case can also hold a receipt that is read but not
// delivered, which some rows below need.
GetChatMessagesItemReadDeliveryInfo receipt(bool read, bool delivered) {
    GetChatMessagesItemReadDeliveryInfo info;
    info.isRead = read;
    info.isDelivered = delivered;
    return info;
}

TEST(MessageStatusIcon, FollowsReceiptsFlagsAndTheSendState) {
    // The id stays a Json value because its type matters: the integer 42 counts as sent, while a
    // text of digits counts as pending.
    struct Case {
        const char* name;
        core::models::Json id;
        std::vector<std::pair<std::string, GetChatMessagesItemReadDeliveryInfo>> agents, clients;
        bool isRead, isDelivered, failed;
        Kind expected;
    };
    // Read needs agreement across the receipts: with agent 1 read and agent 2 only delivered, the
    // result is delivered. An unread entry of client 8 also holds read back, and the mark then
    // falls to delivered or sent depending on the delivered flag of agent 1.
    const Case cases[] = {
        {"flags: delivered", 42, {}, {}, false, true, false, Kind::delivered},
        {"flags: read", 42, {}, {}, true, true, false, Kind::read},
        {"one agent read, one delivered",
         42,
         {{"1", receipt(true, true)}, {"2", receipt(false, true)}},
         {},
         false,
         false,
         false,
         Kind::delivered},
        {"both agents read",
         42,
         {{"1", receipt(true, true)}, {"2", receipt(true, true)}},
         {},
         false,
         false,
         false,
         Kind::read},
        {"only my own entry, delivered",
         42,
         {},
         {{"7", receipt(false, true)}},
         false,
         false,
         false,
         Kind::delivered},
        {"agents read, another client not, delivered",
         42,
         {{"1", receipt(true, true)}},
         {{"8", receipt(false, false)}},
         false,
         false,
         false,
         Kind::delivered},
        {"agents read, another client not, nothing delivered",
         42,
         {{"1", receipt(true, false)}},
         {{"8", receipt(false, false)}},
         false,
         false,
         false,
         Kind::sent},
        {"the message's own read flag wins",
         42,
         {{"1", receipt(true, false)}},
         {{"8", receipt(false, false)}},
         true,
         false,
         false,
         Kind::read},
        {"integer id, nothing else", 42, {}, {}, false, false, false, Kind::sent},
        {"letters in a text id", "tmp-a", {}, {}, false, false, false, Kind::pending},
        // A temporary id is digits in a text: the server has not confirmed it, so the clock shows.
        {"temporary digits", "1700000000000", {}, {}, false, false, false, Kind::pending},
        {"failed send", "1700000000000", {}, {}, false, false, true, Kind::failed},
    };
    for (const auto& c : cases) {
        GetChatMessagesItem m;
        m.id = c.id;
        m.isRead = c.isRead;
        m.isDelivered = c.isDelivered;
        for (const auto& [k, v] : c.agents) m.agentsReadDeliveredMap.insertOrAssign(k, v);
        for (const auto& [k, v] : c.clients) m.clientsReadDeliveredMap.insertOrAssign(k, v);
        // The failed state is an argument, not a field of the message. The last two rows share one
        // id and differ only in this flag, which turns pending into failed.
        EXPECT_EQ(messageStatusKind(m, kMe, c.failed), c.expected) << c.name;
    }
    // The helper is checked apart from the mark: the text "42" is not reported as pending, while a
    // single letter, as in "4a", is enough.
    EXPECT_FALSE(isLikelyPendingId(core::models::Json("42")));
    EXPECT_TRUE(isLikelyPendingId(core::models::Json("4a")));
}

TEST(MessageStatusIcon, SizesPerForm) {
    // The size depends on the kind as well as the form: in a bubble the pending mark is 14 against
    // 17 for sent.
    EXPECT_EQ(messageStatusIconSize(Kind::sent, MessageStatusForm::bubble), 17);
    EXPECT_EQ(messageStatusIconSize(Kind::read, MessageStatusForm::chatList), 16);
    EXPECT_EQ(messageStatusIconSize(Kind::delivered, MessageStatusForm::plain), 15);
    EXPECT_EQ(messageStatusIconSize(Kind::pending, MessageStatusForm::bubble), 14);
    EXPECT_EQ(messageStatusIconSize(Kind::pending, MessageStatusForm::plain), 13);
    EXPECT_EQ(messageStatusColor(Kind::read), QColor::fromRgba(0xFF2196F3));
    EXPECT_EQ(messageStatusColor(Kind::delivered), QColor::fromRgba(0xFF9E9E9E));
}

TEST(ChatBackground, GlowsAtRestAndTheirDrift) {
    const QSizeF size(1000, 800);
    // At phase 0 and scroll 0 the left centre lies 0.35 widths outside the left edge at half the
    // height. The right one lies at 1.325 widths and 0.43 heights, so both centres are off the
    // page and only parts of the glows show.
    const auto g = chatBackgroundGeometry(size, 0, 0, true);
    EXPECT_NEAR(g.left.centre.x(), -350, 1e-9);
    EXPECT_NEAR(g.left.centre.y(), 400, 1e-9);
    EXPECT_NEAR(g.right.centre.x(), 1325, 1e-9);
    EXPECT_NEAR(g.right.centre.y(), 344, 1e-9);
    EXPECT_DOUBLE_EQ(g.left.radius, 1050);
    // The left glow at the midpoint of its pair, the right one at 0.68 of the way.
    const QColor mid = shell::lerpColor(QColor::fromRgba(0xFF0A1734), QColor::fromRgba(0xFF27385D), 0.5);
    // rgb() leaves the alpha out, so the mixed colour is compared here and the glow's opacity on
    // its own in the next check.
    EXPECT_EQ(g.left.color.rgb(), mid.rgb());
    EXPECT_NEAR(g.left.color.alphaF(), 0.44, 0.01);
    EXPECT_EQ(g.right.color.rgb(),
              shell::lerpColor(QColor::fromRgba(0xFF33405F), QColor::fromRgba(0xFF121F40), 0.68).rgb());
    EXPECT_TRUE(g.vignette);
    EXPECT_FALSE(chatBackgroundGeometry(size, 0, 0, false).vignette);

    // 700 px of scrolling is a quarter cycle, as is 22.5 s.
    const auto scrolled = chatBackgroundGeometry(size, 0, 700, false);
    const auto timed =
        chatBackgroundGeometry(size, chatBackgroundPhase(std::chrono::milliseconds(22'500)), 0, false);
    EXPECT_NEAR(scrolled.left.centre.x(), timed.left.centre.x(), 1e-9);
    EXPECT_NEAR(scrolled.right.centre.y(), timed.right.centre.y(), 1e-9);
    // A quarter cycle moves the left glow by 0.025 of the width: from -350 to -325 on a page 1000
    // wide.
    EXPECT_NEAR(scrolled.left.centre.x(), (0.025 - 0.35) * 1000, 1e-9);
    // The phase is a fraction of the period and wraps, so a whole period gives 0.0 and not 1.0.
    EXPECT_DOUBLE_EQ(chatBackgroundPhase(kChatBackgroundPeriod), 0.0);
    EXPECT_DOUBLE_EQ(chatBackgroundPhase(std::chrono::milliseconds(45'000)), 0.5);
}

TEST(CompactTimestamp, ComparesCalendarDatesAcrossAClockChange) {
    // Berlin moves its clocks forward in the night to 31 March 2024.
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    // Nine in the morning is after the change, so spans reaching back into the day before are an
    // hour shorter than the wall clock suggests.
    const auto now = localTime(2024, 3, 31, 9, 0);
    struct Case {
        core::DateTime time;
        const char* expected;
    };
    // "Yesterday" goes by the date, not by 24 hours: 30 March 23:59 is only 8 hours and 1 minute
    // before now. The step from weekday to date goes by elapsed time: 24 March 7:59 is 7 days and
    // 1 minute back once the lost hour is taken off, so it gets the full date.
    const Case cases[] = {
        {localTime(2024, 3, 31, 0, 30), "12:30 AM"},
        {localTime(2024, 3, 30, 23, 59), "Yesterday 11:59 PM"},
        {localTime(2024, 3, 28, 9, 5), "Thu 9:05 AM"},
        // 7 days (less one hour of the change) in whole days is still 6: the weekday.
        {localTime(2024, 3, 24, 9, 0), "Sun 9:00 AM"},
        {localTime(2024, 3, 24, 7, 59), "24/03/24 7:59 AM"},
        {localTime(2023, 12, 1, 13, 0), "01/12/23 1:00 PM"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatCompactTimestamp(c.time, now, english), QString::fromUtf8(c.expected));
}

}  // namespace
}  // namespace tandrell::chat::screens
