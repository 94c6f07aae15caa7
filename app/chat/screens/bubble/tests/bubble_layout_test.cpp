/*
 * Checks what layoutBubble computes for a message row (widths, position, tail, texts, colours,
 * code blocks, reaction pills) and which hook dispatchBubbleGesture calls for a point in it. Tests
 * build a message and a state, lay the row out and compare rectangles and texts; nothing is
 * painted. Rectangles in a layout are unscaled, so a test that needs a place in the row maps it
 * through the layout's origin and scale. The colour test at the end needs a code block that no
 * earlier layout has had coloured.
 */
#include "chat/screens/bubble/bubble_metrics.h"
#include "chat/screens/bubble/tests/bubble_fixture.h"
#include "testing/support/wait_for.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <set>

namespace tandrell::chat::screens {
namespace {

using namespace testkit;

// A single word of 400 letters offers no space to break at, so its natural width goes past the
// bubble's limit in the tests that use it.
const std::string kLong(400, 'w');

// The first attachment sets the width: image or video gives 424, document or audio 276, so a
// document followed by an image stays at 276. Short text, an unknown type and an empty list all
// end at 100. For long text, a 1024 window gives 0.72 * 1024 = 737.28, while at 2000 the same
// share would be 1440 and the limit of 920 applies.
TEST(BubbleWidth, FollowsTheWindowTheFirstAttachmentAndTheCap) {
    struct Case {
        const char* name;
        GetChatMessagesItem message;
        double window;
        double expected;
    };
    // The default caption is short, so that the attachment and not the text decides the width.
    auto withMedia = [](std::vector<std::string> types, std::string caption = "ok") {
        auto m = textMessage(1, "");
        m.messageType = "media";
        // Engages the optional even when `types` is empty, so that case tests an empty list and
        // not a missing one.
        m.media.emplace();
        for (auto& t : types) m.media->push_back(media(t));
        m.caption = caption;
        return m;
    };
    const Case cases[] = {
        {"short text", textMessage(1, "hi"), 1280, 100},
        {"image first, short caption", withMedia({"image"}), 1280, 424},
        {"video first", withMedia({"video"}), 1280, 424},
        {"document then image", withMedia({"document", "image"}), 1280, 276},
        {"audio", withMedia({"audio"}), 1280, 276},
        {"unknown type", withMedia({"sticker"}), 1280, 100},
        {"empty media list", withMedia({}), 1280, 100},
        {"long text, wide window", textMessage(1, kLong), 2000, 920},
        {"long text, 1024 window", textMessage(1, kLong), 1024, 737.28},
    };
    for (const auto& c : cases) {
        const auto state = stateWith({c.message});
        // The window serves both as the available width and as the environment's window width, so
        // the row is as wide as the window in each case.
        const auto layout = layoutBubble(c.message, state, {}, c.window, environment(false, c.window));
        EXPECT_DOUBLE_EQ(layout.bubble.width(), c.expected) << c.name;
    }
}

// The plain layout of the same message is the yardstick. A title of 300 and a description of 600
// characters would widen the bubble if the card took part in its width.
TEST(BubbleWidth, AttachmentsAndCardsNeverWiden) {
    auto message = textMessage(1, "see http://a.io");
    const auto state = stateWith({message});
    const auto env = environment();
    const double plain = layoutBubble(message, state, {}, 1280, env).bubble.width();
    BubbleViewState view;
    view.linkPreview = LinkPreviewData{QUrl("http://a.io"), QString(300, u'T'), QString(600, u'd'), {}, {}};
    const auto withCard = layoutBubble(message, state, view, 1280, env);
    EXPECT_DOUBLE_EQ(withCard.bubble.width(), plain);
    // The card is optional, so this has to stop the test before the next line dereferences it.
    ASSERT_TRUE(withCard.linkCard);
    EXPECT_LE(withCard.linkCard->rect.right(), withCard.bubble.right());
    // A preview without anything to show gives no card.
    view.linkPreview = LinkPreviewData{QUrl("http://a.io"), {}, {}, {}, {}};
    EXPECT_FALSE(layoutBubble(message, state, view, 1280, env).linkCard);
}

// Compares the same row at rest and hovered. Equal bubble, scale and origin mean that the room for
// the actions is set aside before the pointer arrives; otherwise the row would jump under it.
TEST(BubbleRow, HoverNeverRescalesAndHeightsSnap) {
    const auto message = textMessage(1, kLong);
    const auto state = stateWith({message});
    // The window stays at 700 while the available width drops to 300, so the row also has to fit
    // spaces narrower than its window.
    const auto env = environment(false, 700);
    for (double available : {300.0, 500.0, 700.0}) {
        BubbleViewState hovered;
        hovered.hovered = true;
        const auto rest = layoutBubble(message, state, {}, available, env);
        const auto hover = layoutBubble(message, state, hovered, available, env);
        EXPECT_EQ(rest.bubble, hover.bubble) << available;
        EXPECT_DOUBLE_EQ(rest.scale, hover.scale) << available;
        EXPECT_EQ(rest.origin, hover.origin) << available;
        // The slot is the one thing hover may change: empty at rest, filled when hovered.
        EXPECT_TRUE(rest.actionSlot.isEmpty());
        EXPECT_FALSE(hover.actionSlot.isEmpty());
        // A height equal to its own floor is a whole number of pixels.
        EXPECT_EQ(rest.height, std::floor(rest.height)) << available;
        // The scaled row fits inside the side margins.
        const double margin = rowSideMargin(available);
        EXPECT_GE(rest.origin.x(), margin - 0.01);
        // Beside the bubble the row holds another 8 + 92 = 100 px before scaling, and these count
        // at rest too. The 0.01 allows for rounding in the scaled sums.
        EXPECT_LE(rest.origin.x() + rest.scale * (rest.bubble.width() + 8 + 92), available - margin + 0.01);
    }
    // Pins the step between the two margins: 759 is the last width with 14, 760 the first with 22.
    EXPECT_DOUBLE_EQ(rowSideMargin(759), 14);
    EXPECT_DOUBLE_EQ(rowSideMargin(760), 22);
}

TEST(BubbleRow, OwnMessagesTrailWithTheTailOutsideAndRightToLeftMirrors) {
    const auto own = textMessage(1, "mine", true);
    const auto other = textMessage(2, "theirs");
    const auto state = stateWith({own, other});
    struct Case {
        GetChatMessagesItem message;
        bool rtl;
        bool tailRight;
    };
    // The tail is on the right when exactly one of "own" and "right-to-left" holds, and the four
    // cases cover each combination.
    for (const auto& c : {Case{own, false, true}, Case{other, false, false}, Case{own, true, false},
                          Case{other, true, true}}) {
        const auto l = layoutBubble(c.message, state, {}, 1000, environment(false, 1000, c.rtl));
        EXPECT_EQ(l.tail.size(), QSizeF(18, 30));
        EXPECT_EQ(l.tailOnRight, c.tailRight);
        // Of the tail's 18 px only 7 stand outside the bubble, so the other 11 lie over it on
        // either side.
        if (c.tailRight)
            EXPECT_DOUBLE_EQ(l.tail.right() - l.bubble.right(), 7);
        else
            EXPECT_DOUBLE_EQ(l.bubble.left() - l.tail.left(), 7);
        EXPECT_DOUBLE_EQ(l.tail.center().y(), l.bubble.center().y());
        // The bubble sits at the trailing side for own messages.
        const double rowX = l.origin.x() + l.scale * l.bubble.center().x();
        // 500 is the middle of the 1000 px available. The centre is mapped through origin and
        // scale first, since the bubble's own rectangle does not say where the row puts it.
        const bool onRight = rowX > 500;
        EXPECT_EQ(onRight, c.tailRight) << "rtl " << c.rtl;
    }
}

// A name needs a group conversation and a message from someone else. An own message in a group,
// another's message outside a group and a state with no selected conversation all go without one;
// a missing name becomes "Unknown" instead of dropping the line.
TEST(BubbleContent, SenderOnlyForOthersInGroups) {
    const auto other = textMessage(2, "x");
    auto nameless = textMessage(3, "x");
    nameless.senderUserName.reset();
    const auto env = environment();
    EXPECT_FALSE(layoutBubble(other, stateWith({other}, false), {}, 1000, env).sender);
    // The state's message list is empty here: the message to lay out is passed on its own, and
    // only the group flag matters.
    EXPECT_FALSE(layoutBubble(textMessage(1, "x", true), stateWith({}, true), {}, 1000, env).sender);
    const auto inGroup = layoutBubble(other, stateWith({other}, true), {}, 1000, env);
    ASSERT_TRUE(inGroup.sender);
    EXPECT_EQ(inGroup.sender->text->text(), QStringLiteral("Dana Agent"));
    EXPECT_EQ(layoutBubble(nameless, stateWith({}, true), {}, 1000, env).sender->text->text(),
              QStringLiteral("Unknown"));
    ChatState none;
    EXPECT_FALSE(layoutBubble(other, none, {}, 1000, env).sender);
}

TEST(BubbleContent, MetaRowReadsEditedTimeStatus) {
    auto message = textMessage(1, "fixed", true);
    message.isEdited = true;
    const auto l = layoutBubble(message, stateWith({message}), {}, 1000, environment());
    // All three are optional; the checks below dereference them.
    ASSERT_TRUE(l.edited && l.time && l.statusKind);
    EXPECT_EQ(l.time->text->text(), QStringLiteral("9:05 AM"));
    EXPECT_LT(l.edited->rect.right(), l.time->rect.left());
    EXPECT_LE(l.time->rect.right(), l.status.left());
    // The mark closes the row, 10 px in from the bubble's right edge, with half a pixel of
    // tolerance.
    EXPECT_NEAR(l.status.right(), l.bubble.right() - 10, 0.5);
    // A numeric id without receipts gives the sent tick, which is 17 wide in a bubble; the clock
    // would be 14.
    EXPECT_EQ(l.status.width(), 17);
}

// Tells a missing quote from an empty one: no content gives "messageUnavailable", an empty string
// "mediaMessage", and any other text is shown as it is. The sender's name is never set, so each
// case also checks the name's fallback.
TEST(BubbleContent, QuoteFallsBackForMissingNamesAndTexts) {
    auto message = textMessage(1, "re");
    message.replyToMessageId = 9;
    const auto env = environment();
    struct Case {
        std::optional<std::string> content;
        const char* expected;
    };
    for (const auto& c :
         {Case{std::nullopt, "messageUnavailable"}, Case{"", "mediaMessage"}, Case{"hello", "hello"}}) {
        message.replyToMessageContent = c.content;
        const auto l = layoutBubble(message, stateWith({message}), {}, 1000, env);
        ASSERT_TRUE(l.quoteText);
        EXPECT_EQ(l.quoteText->text->text(), QString::fromUtf8(c.expected));
        EXPECT_EQ(l.quoteName->text->text(), QStringLiteral("unknownCaller"));
    }
}

TEST(BubbleColours, SearchHitAndJumpHighlight) {
    auto message = textMessage(5, "found");
    auto state = stateWith({message});
    state.messageSearchActive = true;
    core::models::OrderedMap<std::string, core::models::JsonValue> hit;
    // Results are loose key and value maps, and a hit is tied to its message by "id", so this has
    // to equal the 5 given to textMessage.
    hit.insertOrAssign("id", core::models::Json(5));
    state.messageSearchResults = {hit};
    const auto env = environment();
    // Uses a state without an active search as the reference for the unmarked colours.
    const auto plain = layoutBubble(message, stateWith({message}), {}, 1000, env);
    const auto searched = layoutBubble(message, state, {}, 1000, env);
    EXPECT_NE(searched.bubbleColor, plain.bubbleColor);
    // The hit recolours the bubble but leaves the tail as it was.
    EXPECT_EQ(searched.tailColor, plain.tailColor);
    EXPECT_EQ(searched.borderColor, env.scheme->tertiary);
    EXPECT_EQ(searched.borderWidth, 2);
    BubbleViewState jumped;
    jumped.jumpHighlighted = true;
    // The search is still active in this state, so the secondary colour shows that the jump
    // highlight takes precedence over the hit.
    EXPECT_EQ(layoutBubble(message, state, jumped, 1000, env).borderColor, env.scheme->secondary);
    EXPECT_EQ(plain.borderWidth, 0);
}

TEST(BubbleContent, CodeBlocksScrollSidewaysWithoutWrapping) {
    const auto message = textMessage(1, "```js\nconst x = '" + std::string(300, 'a') + "';\n```\nafter");
    BubbleViewState view;
    // Far beyond any real content, to check that the offset is held to the end: contentWidth minus
    // the viewport's width, as compared below.
    view.codeScroll = {1e9};
    const auto l = layoutBubble(message, stateWith({message}), view, 1000, environment());
    // The message splits into two parts, the code block first and the text after it.
    ASSERT_EQ(l.content.size(), 2u);
    ASSERT_TRUE(l.content[0].code);
    const auto& code = *l.content[0].code;
    EXPECT_EQ(code.language, QStringLiteral("js"));
    EXPECT_FALSE(code.header.isEmpty());
    // A line of over 300 characters stays one line; its excess shows up as a contentWidth larger
    // than the viewport.
    EXPECT_EQ(code.code->lineCount(), 1);
    EXPECT_GT(code.contentWidth, code.viewport.width());
    EXPECT_DOUBLE_EQ(code.scroll, code.contentWidth - code.viewport.width());
    // The long code line takes the bubble to its limit for the 1280 window that environment()
    // assumes, and no further.
    EXPECT_DOUBLE_EQ(l.bubble.width(), bubbleMaximumWidth(1280));
    ASSERT_TRUE(l.content[1].text);
    // The newline after the closing fence stays with the text as a line separator.
    EXPECT_EQ(l.content[1].text->text->text(), QString(QChar::LineSeparator) + QStringLiteral("after"));
}

// Pills in the order the server's map gives, never sorted, the user's own one marked.
TEST(BubblePills, KeepTheMapsOrderAndMarkTheOwnOne) {
    // Parsed from JSON so that the order is tested from the server's text to the pills. The keys
    // stand in descending byte order (F0 9F 98, F0 9F 91, E2), so a container that sorted them
    // would already fail at the first pill.
    auto message = GetChatMessagesItem::fromJson(core::models::Json::parse(R"({
        "id": 5, "conversationId": 1, "messageType": "text", "content": "ok", "createdAt": "2024-05-10T09:05:00.000Z",
        "reactionsMap": {
            "\ud83d\ude02": {"count": 1, "reactors": [{"clientId": 3, "name": "Ann"}]},
            "\ud83d\udc4d": {"count": 2, "reactors": [{"clientId": 3, "name": "Ann"}, {"clientId": 7}]},
            "\u2764\ufe0f": {"count": 1, "reactors": [{"agentId": 7, "name": "Dana"}]}
        }})"));
    const auto l = layoutBubble(message, stateWith({message}), {}, 1000, environment());
    struct Pill {
        const char* emoji;
        const char* count;
        bool mine;
    };
    const Pill expected[] = {{"\xF0\x9F\x98\x82", "1", false},
                             {"\xF0\x9F\x91\x8D", "2", true},
                             {"\xE2\x9D\xA4\xEF\xB8\x8F", "1", false}};  // an agent sharing the number
    // Stops the test on a wrong count, as the loop indexes both lists.
    ASSERT_EQ(l.pills.size(), std::size(expected));
    for (std::size_t i = 0; i < l.pills.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(l.pills[i].emoji, QString::fromUtf8(expected[i].emoji));
        EXPECT_EQ(l.pills[i].countText, QString::fromLatin1(expected[i].count));
        EXPECT_EQ(l.pills[i].mine, expected[i].mine);
    }
    // The second reactor has no name in the JSON, so the tooltip fills in "unknownCaller" and
    // joins the names in the map's order.
    EXPECT_EQ(l.pills[1].tooltip, QStringLiteral("Ann, unknownCaller"));
}

// Each hook writes to one shared log, so a single comparison checks which hook ran, with what
// argument, in what order, and that no other one ran.
TEST(BubbleGestures, CallTheirHooks) {
    auto message = textMessage(3, "look http://a.io/x now");
    message.replyToMessageId = 9;
    message.replyToMessageContent = "old";
    core::models::MessageReactionData data;
    data.count = 1;
    message.reactionsMap.insertOrAssign("\xF0\x9F\x91\x8D", data);
    const auto l = layoutBubble(message, stateWith({message}), {}, 1000, environment());
    std::vector<std::string> calls;
    BubbleHooks hooks;
    hooks.jumpTo = [&](std::int64_t id) {
        calls.push_back("jump " + std::to_string(id));
    };
    hooks.openLink = [&](const QUrl& url) {
        calls.push_back("open " + url.toString().toStdString());
    };
    hooks.reactWith = [&](const QString&) {
        calls.push_back("react");
    };
    hooks.showReactionDetails = [&] {
        calls.push_back("details");
    };
    hooks.openContextMenu = [&](QPoint at) {
        calls.push_back("menu " + std::to_string(at.x()));
    };
    // Layout rectangles are unscaled, while the gesture expects a point in the row, so each target
    // goes through this mapping.
    auto row = [&](QPointF content) {
        return l.origin + l.scale * content;
    };
    // The two points differ in x (1 and 640), so the logged menu position tells which of them was
    // used.
    const QPoint global(1, 0), centre(640, 400);
    dispatchBubbleGesture(l, message, BubbleGesture::click, row(l.quote.center()), global, centre, hooks);
    ASSERT_FALSE(l.content.empty());
    ASSERT_FALSE(l.content[0].text->links.empty());
    dispatchBubbleGesture(l, message, BubbleGesture::click, row(l.content[0].text->links[0].first.center()),
                          global, centre, hooks);
    dispatchBubbleGesture(l, message, BubbleGesture::click, row(l.pills[0].rect.center()), global, centre,
                          hooks);
    // The same spot as the click before, with the other button: a pill answers with its details,
    // and the context menu does not open.
    dispatchBubbleGesture(l, message, BubbleGesture::secondaryClick, row(l.pills[0].rect.center()), global,
                          centre, hooks);
    // The logged 640 shows that a double click opens the menu at `centre` and not at the pointer,
    // which would have given 1.
    dispatchBubbleGesture(l, message, BubbleGesture::doubleClick, row(l.bubble.center()), global, centre,
                          hooks);
    // A point outside the bubble still opens the row's menu.
    dispatchBubbleGesture(l, message, BubbleGesture::secondaryClick, QPointF(1, 1), global, centre, hooks);
    EXPECT_EQ(calls, (std::vector<std::string>{"jump 9", "open http://a.io/x", "react", "details", "menu 640",
                                               "menu 1"}));
    EXPECT_EQ(bubbleToolTip(l, row(l.content[0].text->links[0].first.center())),
              QStringLiteral("http://a.io/x"));

    // A message still being sent takes no reaction.
    auto pending = message;
    // Digits held as text mark the message as unconfirmed; apart from the id it equals the one
    // whose pill took the click above.
    pending.id = core::models::Json("1700000000000");
    const auto pl = layoutBubble(pending, stateWith({pending}), {}, 1000, environment());
    calls.clear();
    // The point comes from this message's own layout, so a miss cannot pass for a refusal. The
    // false result and the empty log together show that the click was not taken.
    EXPECT_FALSE(dispatchBubbleGesture(pl, pending, BubbleGesture::click,
                                       pl.origin + pl.scale * pl.pills[0].rect.center(), global, centre,
                                       hooks));
    EXPECT_TRUE(calls.empty());
}

}  // namespace
}  // namespace tandrell::chat::screens

namespace tandrell::chat::screens {
namespace {
// The highlighter runs off the UI thread: the first layout shows the block plain and says its colours are
// pending; a layout after they came has them, the very first block too.
TEST(BubbleContent, CodeBlocksShowPlainThenTheirColours) {
    // No other test in this file lays out this code text. Had its colours been made before, the
    // first layout would not report them as pending.
    const auto message = testkit::textMessage(1, "```js\nconst x = 1; // note\n```");
    // Counts the distinct text colours over the block's format ranges. A block without ranges
    // gives 0, which is why the plain check below allows 0 or 1.
    const auto colours = [](const BubbleLayout& l) {
        std::set<QRgb> found;
        for (const auto& range : l.content.at(0).code->code->formats())
            found.insert(range.format.foreground().color().rgba());
        return found.size();
    };
    const auto first = layoutBubble(message, testkit::stateWith({message}), {}, 1000, testkit::environment());
    ASSERT_TRUE(first.content.at(0).code);
    EXPECT_TRUE(first.codePending);
    EXPECT_LE(colours(first), 1u) << "plain: the block's own colour only";
    std::optional<BubbleLayout> later;
    // Each try lays the row out anew, since a finished layout is a value and does not pick up
    // colours that arrive later. `later` keeps the last try for the checks after the wait.
    EXPECT_TRUE(tandrell::testkit::waitUntil([&] {
        later = layoutBubble(message, testkit::stateWith({message}), {}, 1000, testkit::environment());
        return !later->codePending;
    }));
    ASSERT_TRUE(later && later->content.at(0).code);
    // Three colours cannot come from the plain state, which has one at most.
    EXPECT_GE(colours(*later), 3u);
}
}  // namespace
}  // namespace tandrell::chat::screens
