/*
 * Checks the rules behind the message actions on facts, messages and chat state built in place,
 * without a running engine. The menu, popup box and initials are tested from tables of input and
 * expected result, so a new rule usually means a new row. The forward picker is also built as a
 * widget and driven through its search field and toggles, but never shown. Tests that read its
 * texts load the fallback translations first, because the expected strings come from them.
 */
#include "chat/screens/actions/forward_picker.h"
#include "chat/screens/actions/message_copier.h"
#include "chat/screens/actions/message_menu.h"
#include "chat/screens/actions/message_receipts.h"
#include "chat/screens/actions/reaction_picker.h"

#include "shell/i18n/fallback_translations.h"
#include "testing/support/wait_for.h"

#include <gtest/gtest.h>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

namespace tandrell::chat::screens {
namespace {

using core::models::Json;

// Reduces the rows to their values, with "|" for a divider, so one comparison covers which rows
// there are, their order and the split between groups.
QStringList values(const MessageMenuFacts& facts) {
    QStringList out;
    for (const MessageMenuItem& item : messageMenuItems(facts)) {
        out.push_back(item.divider ? QStringLiteral("|") : item.value);
    }
    return out;
}

TEST(MessageMenuTest, EntriesFollowOwnershipTypeAttachmentsReactionsAndSendState) {
    struct Case {
        const char* what;
        MessageMenuFacts facts;
        QStringList expected;
    };
    // The facts are, in order: own, type, attachments, reactions, still temporary, send failed;
    // the last two are left out where they don't matter. "copy" needs text or attachments, "info"
    // needs an own message or a reaction, and "edit" an own text or media message. A temporary id
    // removes what needs the server. The last case has no "|", since a divider is placed only
    // after a row.
    const Case cases[] = {
        {"another's text without reactions",
         {false, "text", false, false},
         {"reply", "react", "forward", "copy"}},
        {"another's text with a reaction",
         {false, "text", false, true},
         {"reply", "react", "forward", "copy", "info"}},
        {"own media without attachments",
         {true, "media", false, false},
         {"reply", "react", "forward", "info", "|", "edit", "delete"}},
        {"own media with attachments",
         {true, "media", true, false},
         {"reply", "react", "forward", "copy", "info", "|", "edit", "delete"}},
        {"own message of another type",
         {true, "system", false, false},
         {"reply", "react", "forward", "info", "|", "delete"}},
        {"another's media with attachments",
         {false, "media", true, false},
         {"reply", "react", "forward", "copy"}},
        {"own text still being sent", {true, "text", false, false, true, false}, {"copy", "info"}},
        {"own media still being sent, no attachments yet",
         {true, "media", false, false, true, false},
         {"info"}},
        {"own text whose send failed",
         {true, "text", false, false, true, true},
         {"copy", "|", "retry", "discard"}},
        {"own media without attachments whose send failed",
         {true, "media", false, false, true, true},
         {"retry", "discard"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(values(c.facts), c.expected) << c.what;
    }
}

TEST(MessageMenuTest, OnlyDeleteAndDiscardAreDestructiveAndBothReadDelete) {
    // The first set of facts gives a menu with "delete", the second, a failed send, one with
    // "discard", so both destructive rows are covered.
    for (const MessageMenuFacts& facts :
         {MessageMenuFacts{true, "text"}, MessageMenuFacts{true, "text", false, false, true, true}}) {
        for (const MessageMenuItem& item : messageMenuItems(facts)) {
            const bool removes =
                item.value == QLatin1String("delete") || item.value == QLatin1String("discard");
            // Compared as equal, so the test fails both for a removing row that isn't marked and
            // for another row that is.
            EXPECT_EQ(item.destructive, removes) << item.value.toStdString();
            if (removes) {
                EXPECT_EQ(item.labelKey, QStringLiteral("delete"));
            }
        }
    }
}

TEST(MessageMenuTest, FactsComeFromTheMessageAndTheEngineState) {
    GetChatMessagesItem message;
    // A string id marks a message the server has not numbered yet, and failed sends are looked up
    // by that same string. A numeric id, as 42 below, is the server's.
    message.id = Json("1700000000123");
    message.messageType = "text";
    message.senderClientId = 7;
    ChatState state;
    EXPECT_TRUE(messageMenuFacts(message, 7, state).temporary);
    EXPECT_FALSE(messageMenuFacts(message, 7, state).failed);
    state.failedMessageIds = {"1700000000123"};
    EXPECT_TRUE(messageMenuFacts(message, 7, state).failed);
    // The same message seen by client 8 is not own, because its sender is 7.
    EXPECT_FALSE(messageMenuFacts(message, 8, state).own);
    message.id = Json(42);
    EXPECT_FALSE(messageMenuFacts(message, 7, state).temporary);
    EXPECT_EQ(serverMessageId(message), 42);
}

TEST(ReactionPickerTest, TheBoxIsClampedInsideTheWindow) {
    struct Case {
        QPoint point;
        QSize window;
        ReactionPickerBox expected;
    };
    // First case: 990 - 140 = 850 is cut to 1000 - 288 = 712, leaving 1000 - 712 - 280 = 8 on the
    // right. Second: 50 - 140 is negative, so left is 8. In the 200 px window the upper limit
    // itself would be -88, so 8 wins and right is held at 0. In the last case the point is below
    // the window: bottom stops at 0 while top still follows the point to 804.
    const Case cases[] = {
        {{990, 300}, {1000, 700}, {712, 304, 8, 399}},
        {{50, 300}, {1000, 700}, {8, 304, 712, 399}},
        {{500, 100}, {1000, 700}, {360, 104, 360, 599}},
        {{100, 699}, {200, 700}, {8, 703, 0, 0}},  // a narrow window keeps the left margin
        {{100, 800}, {200, 700}, {8, 804, 0, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(reactionPickerBox(c.point, c.window), c.expected) << c.point.x() << "," << c.point.y();
    }
}

TEST(ReactionPickerTest, QuickReactionsAreTheSixExactCodePoints) {
    const std::vector<std::u32string> expected{U"\U0001F44D", U"\u2764\uFE0F", U"\U0001F602",
                                               U"\U0001F62E", U"\U0001F622",   U"\U0001F64F"};
    // Fatal, so that the loop below can't index past the end of a shorter list.
    ASSERT_EQ(quickReactions().size(), 6);
    for (int i = 0; i < 6; ++i) {
        // Compared by code point, because a heart without its U+FE0F can look the same in a
        // failure message. The order counts too, since the buttons follow it.
        EXPECT_EQ(quickReactions()[i].toStdU32String(), expected[i]) << i;
    }
}

TEST(ReactionPickerTest, OwnReactionsAreThoseWithTheClientAmongTheReactors) {
    const GetChatMessagesItem message = GetChatMessagesItem::fromJson(Json::parse(R"({
        "content": "x", "createdAt": "2024-01-01T10:00:00Z", "conversationId": 1, "messageType": "text",
        "reactionsMap": {"😂": {"count": 1, "reactors": [{"clientId": 3}]},
                         "👍": {"count": 2, "reactors": [{"agentId": 7, "name": "A"}, {"clientId": 7}]}}})"));
    // Client 7 is among the reactors of 👍 only; 😂 has client 3. Client 9 reacted to nothing and
    // gets an empty list.
    EXPECT_EQ(ownReactions(message, 7), QStringList{QStringLiteral("👍")});
    EXPECT_TRUE(ownReactions(message, 9).isEmpty());
}

TEST(ForwardPickerTextTest, LabelAndNoticeUseTheExactSeparators) {
    // Two spaces stand on each side of the middle dot, which is easy to lose when the label is
    // edited.
    EXPECT_EQ(forwardButtonLabel("Forward", 3).toStdU32String(), U"Forward  \u00B7  3");
    EXPECT_EQ(forwardedNotice("Message forwarded", 1), QStringLiteral("Message forwarded"));
    EXPECT_EQ(forwardedNotice("Message forwarded", 3), QStringLiteral("Message forwarded (3)"));
}

GetChatItem chat(std::int64_t id, const std::string& name, bool group = true) {
    GetChatItem item;
    item.id = id;
    item.name = name;
    item.isGroup = group;
    return item;
}

TEST(ForwardPickerTextTest, TargetsLeaveOutTheOpenConversationAndFilterByName) {
    ChatState state;
    for (const auto& item : {chat(1, "Alice"), chat(2, "Bob"), chat(3, "Carol")}) {
        state.conversations.insertOrAssign(item.id, item);
    }
    // Bob is open, so he is left out and the others keep their order.
    state.selectedConversation = chat(2, "Bob");
    const auto targets = forwardTargets(state);
    ASSERT_EQ(targets.size(), 2u);
    EXPECT_EQ(targets[0].id, 1);
    EXPECT_EQ(targets[1].id, 3);
    // The search text is trimmed and compared without regard to case: "  AL " becomes "al", which
    // is in Alice but not in Bob. Text of spaces only trims to nothing and filters nothing out.
    const auto filtered = filterConversations({chat(1, "Alice"), chat(2, "Bob")}, QStringLiteral("  AL "));
    ASSERT_EQ(filtered.size(), 1u);
    EXPECT_EQ(filtered[0].id, 1);
    EXPECT_EQ(filterConversations({chat(1, "Alice"), chat(2, "Bob")}, QStringLiteral("   ")).size(), 2u);
}

TEST(ForwardPickerTest, FiltersSelectsInOrderAndHidesTheStripWithTheLastChip) {
    shell::FallbackTranslations::preload();
    // The message and the callbacks can stay empty because this test never sends.
    ForwardPicker picker({chat(1, "Alice"), chat(2, "Bob"), chat(3, "Carol")}, {}, {}, {}, {});
    picker.searchField()->setText(QStringLiteral("  al "));
    EXPECT_EQ(picker.listedNames(), QStringList{QStringLiteral("Alice")});
    picker.searchField()->setText(QStringLiteral("zzz"));
    EXPECT_EQ(picker.emptyText(), QStringLiteral("No results found"));
    picker.searchField()->clear();
    EXPECT_EQ(picker.listedNames(), (QStringList{"Alice", "Bob", "Carol"}));

    // Toggled as 3, 1, 2, so the chips must follow the order of selection and not that of the
    // list. A second toggle removes a chip and leaves the order of the rest.
    picker.toggle(3);
    picker.toggle(1);
    picker.toggle(2);
    EXPECT_EQ(picker.chipNames(), (QStringList{"Carol", "Alice", "Bob"}));
    EXPECT_EQ(picker.sendButton()->text().toStdU32String(), U"Forward  \u00B7  3");
    picker.toggle(1);
    EXPECT_EQ(picker.chipNames(), (QStringList{"Carol", "Bob"}));
    picker.toggle(3);
    picker.toggle(2);
    EXPECT_TRUE(picker.selection().empty());
    // The picker is never shown, so isVisible() would be false in any case. isVisibleTo() tells
    // whether the button itself was hidden.
    EXPECT_FALSE(picker.sendButton()->isVisibleTo(&picker));
}

TEST(ForwardPickerTest, NothingToOfferAndATemporaryIdSendsNothing) {
    shell::FallbackTranslations::preload();
    ForwardPicker empty({}, {}, {}, {}, {});
    // An empty list and a search without a match have different texts.
    EXPECT_EQ(empty.emptyText(), QStringLiteral("No conversations yet"));

    int calls = 0;
    GetChatMessagesItem pending;
    pending.id = Json("1700000000001");
    ForwardPicker picker({chat(1, "Alice")}, pending,
                         [&](std::int64_t, std::vector<std::int64_t>) -> QCoro::Task<void> {
                             ++calls;
                             co_return;
                         },
                         {}, {});
    picker.toggle(1);
    // The target is selected and the send runs to its end, so the string id is the reason left for
    // the callback not being called.
    tandrell::testkit::waitFor(picker.send());
    EXPECT_EQ(calls, 0);
}

TEST(MessageReceiptsTest, ReadOnceOwnSkippedAndAnAgentSharingTheClientsNumberKept) {
    GetChatItem conversation;
    conversation.userParticipantsInfo = {{}, {}};
    conversation.userParticipantsInfo[0].id = 7;
    conversation.userParticipantsInfo[0].name = "Agent Seven";
    conversation.userParticipantsInfo[1].id = 8;
    conversation.userParticipantsInfo[1].name = "Agent Eight";
    conversation.clientParticipantsInfo = {{}};
    conversation.clientParticipantsInfo[0].id = 7;
    conversation.clientParticipantsInfo[0].name = "Me";
    // Agent 7 is read and delivered but is listed once, under read. Agent 8 is only delivered, and
    // agent 9 is neither and drops out. Agent 12 and client 5 are not participants, so they are
    // named by number. Client 7 is the signed-in one and is skipped, while agent 7 stays: the
    // prefix in the key keeps them apart.
    GetChatMessagesItem message = GetChatMessagesItem::fromJson(Json::parse(R"({
        "content": "x", "createdAt": "2024-01-01T10:00:00Z", "conversationId": 1, "messageType": "text",
        "agentsReadDeliveredMap": {"7": {"isRead": true, "isDelivered": true}, "8": {"isDelivered": true},
                                   "9": {"isRead": false, "isDelivered": false}, "12": {"isRead": true}},
        "clientsReadDeliveredMap": {"7": {"isRead": true}, "5": {"isDelivered": true}}})"));

    const MessageReceipts receipts = resolveReceipts(message, conversation, 7);
    std::vector<QString> read, delivered;
    for (const auto& r : receipts.read) read.push_back(r.key + "=" + r.name);
    for (const auto& r : receipts.delivered) delivered.push_back(r.key + "=" + r.name);
    // Agent 7 comes before agent 12; sorting the ids as text would turn them round.
    EXPECT_EQ(read, (std::vector<QString>{"agent_7=Agent Seven", "agent_12=Agent #12"}));
    EXPECT_EQ(delivered, (std::vector<QString>{"agent_8=Agent Eight", "client_5=Client #5"}));

    // Nobody signed in: nothing is left out.
    EXPECT_EQ(resolveReceipts(message, conversation, 0).read.size(), 3u);
}

TEST(MessageReceiptsTest, InitialsAttachmentCountsAndSanitisedNames) {
    struct Initials {
        QString name, expected;
    };
    // Initials are taken by visible character, not by code point: e with a combining accent stays
    // whole, and so does the emoji joined from three code points. A blank name gives "?".
    for (const Initials& c :
         std::vector<Initials>{{"ann lee", "AL"},
                               {"  bob  ", "B"},
                               {"", "?"},
                               {" \t ", "?"},
                               {"Agent #7", "A#"},
                               {"e\u0301mile zola", "E\u0301Z"},
                               {"\U0001F469\u200D\U0001F4BB dev", "\U0001F469\u200D\U0001F4BBD"}}) {
        EXPECT_EQ(initialsOf(c.name), c.expected) << c.name.toStdString();
    }
    EXPECT_EQ(attachmentCountText(1), QStringLiteral("1 attachment"));
    EXPECT_EQ(attachmentCountText(3), QStringLiteral("3 attachments"));
    EXPECT_EQ(sanitizedFileName(QStringLiteral("my report (1).pdf")), QStringLiteral("my_report__1_.pdf"));
    // Slashes are replaced and dots kept, so the result is a single file name with no directory in
    // it.
    EXPECT_EQ(sanitizedFileName(QStringLiteral("../../etc/passwd")), QStringLiteral(".._.._etc_passwd"));
}

}  // namespace
}  // namespace tandrell::chat::screens
