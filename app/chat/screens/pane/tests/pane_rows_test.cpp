/*
 * Tests the chat list from the ground up: short time and count texts, the search filter, rows
 * built from a ChatState, and ChatListModel's incremental updates. The small builders make
 * conversations with fixed ids and times, so the results don't depend on the clock. stateOf() puts
 * conversations into a ChatState, and chatListRow() or chatListRows() turns them into rows for a
 * client id and a moment. The model tests skip that path: they feed hand-made rows to the model
 * and count its signals, because a reset would cost an attached view its selection.
 */
#include "chat/screens/pane/chat_list_filter.h"
#include "chat/screens/pane/chat_list_model.h"
#include "chat/screens/pane/chat_list_row.h"
#include "chat/screens/pane/relative_time.h"

#include <QtTest/QSignalSpy>
#include <algorithm>

#include <gtest/gtest.h>

namespace tandrell::chat::screens {
namespace {

using core::DateTime;

// The client id the rows are built for. A message whose senderClientId equals it is the viewer's
// own and can carry a status mark.
constexpr std::int64_t kMe = 7;

// Takes milliseconds; the factory counts in microseconds, hence the factor 1000.
DateTime at(std::int64_t millis) {
    return DateTime::fromMicrosecondsSinceEpoch(millis * 1000, true);
}

core::models::GetChatParticipantInfo participant(std::string name) {
    core::models::GetChatParticipantInfo info;
    info.name = std::move(name);
    return info;
}

// A direct chat with one agent and a text message. The message id is the conversation id times
// 100, so ids don't clash between fixtures, and `minute` shifts the message from a fixed base: 5
// puts it 300,000 ms later. No senderClientId is set, so the message isn't the viewer's own until
// a test says so.
GetChatItem conversation(std::int64_t id, std::string agent, std::string last = "hello", int minute = 0) {
    GetChatItem item;
    item.id = id;
    item.userParticipantsInfo.push_back(participant(std::move(agent)));
    GetChatMessagesItem message;
    message.id = core::models::Json(id * 100);
    message.content = std::move(last);
    message.messageType = "text";
    message.createdAt = at(1'700'000'000'000 + minute * 60'000);
    item.lastMessage = message;
    return item;
}

// Keyed by id: a second item with the same id would replace the first.
ChatState stateOf(std::vector<GetChatItem> items) {
    ChatState state;
    for (auto& item : items) state.conversations.insertOrAssign(item.id, item);
    return state;
}

// The limits compare the exact duration, not the rounded one: 44 min 59 s still counts as minutes
// and rounds to "45m", while 45 min is already "~1h". Within a unit the quotient is rounded: 75
// days over 30 is 2.5 and gives "3mo", where rounding halves to even would give 2.
TEST(RelativeTime, FollowsTheTableWithHalvesAwayFromZero) {
    constexpr std::int64_t s = 1000, min = 60 * s, h = 60 * min, d = 24 * h;
    const struct {
        std::int64_t ago;
        const char* text;
    } cases[] = {
        {-5 * min, "now"},  // the future
        {0, "now"},
        {44'999, "now"},
        {45 * s, "1m"},
        {89'999, "1m"},
        {90 * s, "2m"},  // 1.5 minutes
        {149 * s, "2m"},
        {150 * s, "3m"},  // 2.5 minutes
        {44 * min + 59 * s, "45m"},
        {45 * min, "~1h"},
        {89 * min, "~1h"},
        {90 * min, "2h"},  // 1.5 hours
        {23 * h + 29 * min, "23h"},
        {24 * h, "~1d"},
        {47 * h, "~1d"},
        {48 * h, "2d"},
        {29 * d + 11 * h, "29d"},
        {30 * d, "~1mo"},
        {59 * d, "~1mo"},
        {60 * d, "2mo"},
        {75 * d, "3mo"},  // 2.5 months
        {364 * d, "12mo"},
        {365 * d, "~1y"},
        {729 * d, "~1y"},
        {730 * d, "2y"},
        {912 * d + 12 * h, "3y"},  // 2.5 years
    };
    // A fixed moment passed in as the present. A negative `ago` puts the timestamp after it, which
    // has to read "now" instead of a negative time.
    const DateTime now = at(1'800'000'000'000);
    for (const auto& c : cases) {
        EXPECT_EQ(formatRelativeTime(at(1'800'000'000'000 - c.ago), now), QString::fromLatin1(c.text))
            << c.ago << " ms ago";
    }
}

// 999 is the last count shown exactly; from 1000 on the text stays the same however large the
// count grows.
TEST(CountBadge, StopsAtNineHundredNinetyNine) {
    EXPECT_EQ(countBadgeText(1), "1");
    EXPECT_EQ(countBadgeText(999), "999");
    EXPECT_EQ(countBadgeText(1000), "999+");
    EXPECT_EQ(countBadgeText(1200), "999+");
}

// Each query is chosen to hit through one field, so a field dropped from the search fails its own
// line.
TEST(ChatListFilter, MatchesNameContentOrParticipantIgnoringCase) {
    auto group = conversation(1, "Dana", "invoice attached");
    group.isGroup = true;
    group.name = "Billing Team";
    auto client = conversation(2, "Lee", "thanks");
    client.clientParticipantsInfo.push_back(participant("Zoë Client"));
    auto noLast = conversation(3, "Max");
    // Without a last message the filter has no content to look at and must still match by the
    // participant's name.
    noLast.lastMessage.reset();
    const std::vector<GetChatItem> all{group, client, noLast};
    // Returns the ids in the order the filter yields them, so the expectations check the order of
    // the kept items as well.
    const auto ids = [&](const QString& query) {
        std::vector<std::int64_t> kept;
        for (const auto& item : filterConversations(all, query)) kept.push_back(item.id);
        return kept;
    };
    EXPECT_EQ(ids(""), (std::vector<std::int64_t>{1, 2, 3}));
    EXPECT_EQ(ids("billing"), (std::vector<std::int64_t>{1}));  // group name
    EXPECT_EQ(ids("INVOICE"), (std::vector<std::int64_t>{1}));  // last message
    EXPECT_EQ(ids("dana"), (std::vector<std::int64_t>{1}));     // an agent of the group, not in its name
    // The capital Ë has to fold to ë, so ignoring case must go beyond ASCII letters.
    EXPECT_EQ(ids(QStringLiteral("ZOË")),
              (std::vector<std::int64_t>{2}));              // only through a client participant
    EXPECT_EQ(ids("max"), (std::vector<std::int64_t>{3}));  // no last message
    EXPECT_EQ(ids("nobody"), (std::vector<std::int64_t>{}));
}

// Four conversations share one state, each built to show a different part of a row: a picture
// without text, someone typing, a chat with unread messages and no name, and a failed message.
TEST(ChatListRows, ShowWhatTheRowNeeds) {
    auto withImage = conversation(1, "Dana", "");
    // Empty text plus an image attachment: the preview falls back to the attachment's type.
    withImage.lastMessage->media.emplace();
    withImage.lastMessage->media->emplace_back().type = "image";
    withImage.lastMessage->senderClientId = kMe;
    auto typing = conversation(2, "Lee");
    typing.lastMessage->senderClientId = kMe;
    auto unread = conversation(3, "", "*hi*");
    unread.unreadCount = 1200;
    unread.isPinned = true;
    unread.isMuted = true;
    auto failed = conversation(4, "Kim");
    // A string id, unlike the numeric ones conversation() makes, so that it can equal the entry in
    // failedMessageIds.
    failed.lastMessage->id = core::models::Json("171000");
    failed.lastMessage->senderClientId = kMe;
    ChatState state = stateOf({withImage, typing, unread, failed});
    // Keyed by conversation id. The last message here is the viewer's own and would otherwise have
    // a mark, so the missing status below comes from the typing alone.
    state.typingMap.insertOrAssign(2, TypingState{});
    state.selectedConversation = typing;
    state.failedMessageIds = {"171000"};
    // Three minutes after the base time of conversation() with minute 0, hence "3m".
    const DateTime now = at(1'700'000'000'000 + 3 * 60'000);

    const ChatListRow image = chatListRow(withImage, state, kMe, now);
    EXPECT_EQ(image.preview, "image");
    EXPECT_EQ(image.time, "3m");
    // Fatal on failure, because the next line dereferences the optional.
    ASSERT_TRUE(image.status);
    EXPECT_EQ(*image.status, MessageStatusKind::sent);
    EXPECT_FALSE(image.selected);

    const ChatListRow typed = chatListRow(typing, state, kMe, now);
    EXPECT_TRUE(typed.typing);
    EXPECT_FALSE(typed.status) << "no mark while someone types";
    EXPECT_TRUE(typed.selected);

    const ChatListRow badge = chatListRow(unread, state, kMe, now);
    // An agent without a name leaves the row's name empty, and the initial falls back to a
    // question mark.
    EXPECT_EQ(badge.initial, "?");
    EXPECT_EQ(badge.name, "");
    EXPECT_FALSE(badge.status) << "an agent's message has no mark";
    EXPECT_TRUE(badge.pinned && badge.muted && badge.unread());

    const ChatListRow error = chatListRow(failed, state, kMe, now);
    ASSERT_TRUE(error.status);
    EXPECT_EQ(*error.status, MessageStatusKind::failed);
    EXPECT_EQ(error.initial, "K");
}

// The pinned conversation has the oldest message, at minute 0, yet comes first; the others follow
// newest first, minute 9 before minute 5. With the loader row that makes four rows.
TEST(ChatListRows, PinnedFirstAndTheLoaderRowOnlyWithoutAFilter) {
    auto pinned = conversation(1, "Old", "x", 0);
    pinned.isPinned = true;
    ChatState state = stateOf({pinned, conversation(2, "Mid", "x", 5), conversation(3, "New", "x", 9)});
    state.isLoadingMoreConversations = true;
    const DateTime now = at(1'800'000'000'000);
    const auto rows = chatListRows(state, "", kMe, now);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].id, 1);
    EXPECT_EQ(rows[1].id, 3);
    EXPECT_EQ(rows[2].id, 2);
    EXPECT_TRUE(rows[3].loader);
    EXPECT_EQ(chatListRows(state, "   ", kMe, now).size(), 4u) << "blanks filter nothing";
    // Blanks around the query are trimmed, so " mid " finds "Mid". The loader row is gone although
    // the state is still loading more.
    const auto filtered = chatListRows(state, " mid ", kMe, now);
    ASSERT_EQ(filtered.size(), 1u);
    EXPECT_EQ(filtered[0].id, 2);
}

// Rows that differ by id and name alone, so two lists built here compare equal row by row wherever
// the ids agree.
std::vector<ChatListRow> rowsOf(std::vector<std::int64_t> ids) {
    std::vector<ChatListRow> result;
    for (auto id : ids) {
        ChatListRow row;
        row.id = id;
        row.name = QString::number(id);
        result.push_back(row);
    }
    return result;
}

// Going from 1, 2, 3, 4 to 3, 1, 2, 4 takes a single move, row 2 to row 0; the others merely
// shift. The changed preview adds one dataChanged.
TEST(ChatListModel, AppliesANewOrderAsMovesWithoutReset) {
    ChatListModel model;
    model.setRows(rowsOf({1, 2, 3, 4}));
    // The spies attach after the first setRows(), so filling the empty model doesn't count.
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy moves(&model, &QAbstractItemModel::rowsMoved);
    QSignalSpy removals(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
    // A new message lifts conversation 3 to the top and changes its preview.
    auto next = rowsOf({3, 1, 2, 4});
    next[0].preview = QStringLiteral("new");
    model.setRows(next);
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(removals.count(), 0);
    EXPECT_EQ(moves.count(), 1);
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(model.rows(), next);
    EXPECT_EQ(model.indexOf(4), 3);
    EXPECT_EQ(model.indexOf(99), -1);
}

// Sets just the fields that decide a row's place: the pin, the time, and the position in the
// loaded pages that breaks ties between equal times.
ChatListRow placed(std::int64_t id, std::int64_t time, std::size_t listedAt, bool pinned = false) {
    ChatListRow row;
    row.id = id;
    row.name = QString::number(id);
    row.listedTime = time;
    row.listedAt = listedAt;
    row.pinned = pinned;
    return row;
}

// Checks placeRows(), which gets just the changed rows, against a full sort of the same data. The
// steps build on each other in one model. The ids go from 1, 2, 3, 4 to 4, 1, 2, 3, then to 3, 4,
// 1, 2 with the pin; row 1 dropping to time 40 stays ahead of row 2, as it was listed earlier;
// then 5 and 6 join at the end.
TEST(ChatListModel, PlacesChangedRowsWhereAWholeSortPutsThem) {
    std::vector<ChatListRow> rows{placed(1, 50, 0), placed(2, 40, 1), placed(3, 40, 2), placed(4, 10, 3)};
    ChatListModel model;
    model.setRows(rows);
    model.setLoaderRow(true);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy removals(&model, &QAbstractItemModel::rowsRemoved);
    struct Case {
        const char* what;
        std::vector<ChatListRow> changed;
    };
    const std::vector<Case> cases{
        {"a newer message lifts the last row to the top", {placed(4, 60, 3)}},
        {"a pin lifts a row above newer ones", {placed(3, 40, 2, true)}},
        {"equal times keep the pages' order", {placed(1, 40, 0)}},
        {"a new conversation goes among the others, above the loader", {placed(5, 40, 4), placed(6, 5, 5)}},
        {"a change in place", {[] {
             ChatListRow row = placed(2, 40, 1);
             row.preview = QStringLiteral("edited");
             return row;
         }()}},
    };
    for (const Case& step : cases) {
        // Names the step in a failure message, since the loop shares its assertions.
        SCOPED_TRACE(step.what);
        // Keeps the reference list in step with the model: a known id is replaced, a new one
        // appended.
        for (const ChatListRow& row : step.changed) {
            const auto same =
                std::find_if(rows.begin(), rows.end(), [&](const auto& r) { return r.id == row.id; });
            if (same != rows.end())
                *same = row;
            else
                rows.push_back(row);
        }
        // std::sort isn't stable, so listedBefore must order rows with equal times by itself, or
        // the expected list would be arbitrary. The loader row is appended after sorting because
        // it stays last whatever its fields hold.
        std::vector<ChatListRow> sorted = rows;
        std::sort(sorted.begin(), sorted.end(), listedBefore);
        sorted.push_back(loaderRow());
        model.placeRows(step.changed);
        EXPECT_EQ(model.rows(), sorted);
        EXPECT_EQ(model.lastChangeSize(), step.changed.size());
    }
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(removals.count(), 0);
    // Comes after the removal count is checked, because taking the loader away removes a row.
    model.setLoaderRow(false);
    EXPECT_FALSE(model.rows().back().loader);
}

}  // namespace
}  // namespace tandrell::chat::screens
