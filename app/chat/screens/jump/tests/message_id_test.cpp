// Message ids as integers, finding a message by one, and where a jump puts the row.
#include "chat/screens/jump/message_id.h"
#include "chat/screens/jump/jump_scroll.h"

#include <gtest/gtest.h>

namespace tandrell::chat::screens {
namespace {

using core::models::Json;

// Integers pass as they are and reals lose their fraction, but a text has to be a whole number
// from end to end: 42.9 gives 42 while "42.5" gives nothing. Values outside the signed 64-bit
// range give nothing instead of wrapping round.
TEST(MessageId, ParsesEveryKindOfValue) {
    struct Case {
        const char* what;
        Json value;
        std::optional<std::int64_t> expected;
    };
    const Case cases[] = {
        {"none", Json(), std::nullopt},
        {"an integer", Json(42), 42},
        {"a negative integer", Json(-7), -7},
        {"a real truncated", Json(42.9), 42},
        {"a negative real truncated towards zero", Json(-3.7), -3},
        {"a decimal text", Json("42"), 42},
        {"a text that is no number", Json("4a"), std::nullopt},
        {"an empty text", Json(""), std::nullopt},
        {"a text with a point", Json("42.5"), std::nullopt},
        {"a list", Json::array({42}), std::nullopt},
        {"a map", Json::object({{"id", 42}}), std::nullopt},
        {"a boolean", Json(true), std::nullopt},
        {"a temporary id", Json("1700000000001"), 1700000000001},
        {"beyond 64 bits", Json(18446744073709551615ull), std::nullopt},
        {"a real beyond 64 bits", Json(1e300), std::nullopt},
    };
    for (const Case& c : cases) {
        // An expectation, not an assertion, so one failing row does not hide the rows after it;
        // `what` names the row.
        EXPECT_EQ(parseMessageId(c.value), c.expected) << c.what;
    }
}

// Takes the id as JSON so that a test can give it as a number, a real or a text.
GetChatMessagesItem messageWithId(Json id, std::string content) {
    GetChatMessagesItem message;
    message.id = std::move(id);
    message.content = std::move(content);
    return message;
}

TEST(MessageId, FindsTheNewestMessageWhoseIdConverts) {
    ChatState state;
    // Oldest first, as in the thread. The integer 5 and the real 5.0 convert to the same id, so
    // two messages compete for it.
    state.selectedConversationMessages = {
        messageWithId(Json(5), "old five"), messageWithId(Json("42"), "text 42"),
        messageWithId(Json("4a"), "not a number"), messageWithId(Json(5.0), "new five")};
    EXPECT_EQ(findMessageByIntId(state, 42)->content, "text 42");
    EXPECT_EQ(findMessageByIntId(state, 5)->content, "new five");  // newest first
    // "4a" must not match by its leading digit.
    EXPECT_FALSE(findMessageByIntId(state, 4));
    EXPECT_FALSE(findMessageByIntId(ChatState{}, 5));
}

TEST(JumpScroll, PutsTheRowBottomATenthAboveTheViewportBottom) {
    struct Case {
        const char* what;
        QRect row;
        // The scroll bar's current value and its limits.
        int value, minimum, maximum;
        int expected;
    };
    // A viewport of 500 px: the row's bottom edge belongs at 450.
    const Case cases[] = {
        {"above the viewport", QRect(0, -1000, 300, 80), 3000, 0, 9000, 3000 - 1000 + 80 - 450},
        {"below the viewport", QRect(0, 700, 300, 40), 3000, 0, 9000, 3000 + 740 - 450},
        {"already in place", QRect(0, 400, 300, 50), 3000, 0, 9000, 3000},
        {"clamped at the top", QRect(0, -1000, 300, 80), 100, 0, 9000, 0},
        {"clamped at the bottom", QRect(0, 900, 300, 80), 8900, 0, 9000, 9000},
        {"a list that cannot scroll", QRect(0, 10, 300, 80), 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // The alignment 0.1 keeps 50 of the 500 px free below the row. The target is value + y +
        // height - 450, then held within the limits: the first case gives 3000 - 1000 + 80 - 450 =
        // 1630, while the fourth would give -1270 and ends at 0.
        EXPECT_EQ(jumpScrollValue(c.row, 500, c.value, c.minimum, c.maximum, 0.1), c.expected) << c.what;
    }
}

TEST(JumpScroll, EasesInAndOutSymmetrically) {
    const QEasingCurve curve = jumpScrollCurve();
    EXPECT_NEAR(curve.valueForProgress(0.0), 0.0, 1e-6);
    EXPECT_NEAR(curve.valueForProgress(1.0), 1.0, 1e-6);
    EXPECT_NEAR(curve.valueForProgress(0.5), 0.5, 0.01);
    EXPECT_LT(curve.valueForProgress(0.1), 0.1);  // slow start
    EXPECT_GT(curve.valueForProgress(0.9), 0.9);  // slow end
    // A curve symmetrical about its midpoint has f(t) + f(1 - t) = 1, checked here for t = 0.25.
    EXPECT_NEAR(curve.valueForProgress(0.25) + curve.valueForProgress(0.75), 1.0, 0.01);
}

}  // namespace
}  // namespace tandrell::chat::screens
