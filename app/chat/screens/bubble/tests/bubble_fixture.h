/*
 * Builds messages, environments and chat states for bubble tests, and one thread that gathers the
 * row variants. Dates, locale and client id are fixed and agree with each other, so a layout does
 * not depend on the day or the machine's language. The larger builders are put together from the
 * smaller ones. The font comes from QApplication and waiting for code colours turns its event
 * loop, so an application object has to exist first.
 */
#pragma once

#include "chat/screens/bubble/bubble_layout.h"
#include "shell/theme/app_theme.h"

#include <QtCore/QDeadlineTimer>
#include <QtGui/QTextLayout>
#include <QtWidgets/QApplication>

namespace tandrell::chat::screens::testkit {

// textMessage stamps this id on own messages and environment() names it as the current client; the
// two have to agree for a message to count as own.
inline constexpr std::int64_t kMe = 7;

// The result is dereferenced unchecked, so the arguments have to form a real date and time.
inline core::DateTime localTime(int year, int month, int day, int hour, int minute) {
    return *core::DateTime::fromCivil({year, month, day, hour, minute, 0, 0}, false);
}

// An own message carries a client id and no user name, another's carries a name and no client id.
// Its time is 9:05 on the day environment() uses for `now`, so the meta row shows the clock time
// alone.
inline GetChatMessagesItem textMessage(std::int64_t id, std::string content, bool own = false) {
    GetChatMessagesItem m;
    m.id = core::models::Json(id);
    m.content = std::move(content);
    m.messageType = "text";
    m.createdAt = localTime(2024, 5, 10, 9, 5);
    if (own)
        m.senderClientId = kMe;
    else
        m.senderUserName = "Dana Agent";
    return m;
}

inline core::models::GetChatMessagesItemMedia media(std::string type, std::string name = "file.bin") {
    core::models::GetChatMessagesItemMedia m;
    m.type = std::move(type);
    m.name = std::move(name);
    // The address is on the local machine, so a load started by a test does not go out to the
    // network.
    m.url = "http://127.0.0.1:1/files/" + m.name;
    return m;
}

// One frame's facts: light or dark, left-to-right or not, a window of `window` px.
inline BubbleEnvironment environment(bool dark = false, double window = 1280, bool rtl = false) {
    BubbleEnvironment env;
    // The environment holds pointers to the shell's shared schemes and palettes and owns neither.
    env.scheme = dark ? &shell::darkColorScheme() : &shell::lightColorScheme();
    env.palette = dark ? &shell::appColorExtension() : &shell::lightAppColorExtension();
    env.font = QApplication::font();
    // Fixed so that expected texts such as "9:05 AM" do not follow the machine's locale.
    env.locale = QLocale(QLocale::English, QLocale::UnitedStates);
    env.direction = rtl ? Qt::RightToLeft : Qt::LeftToRight;
    env.windowWidth = window;
    env.clientId = kMe;
    env.now = localTime(2024, 5, 10, 12, 0);
    return env;
}

// `group` decides whether others' bubbles show a sender name. Calling this with an empty list
// still gives a selected conversation, unlike a default ChatState.
inline ChatState stateWith(std::vector<GetChatMessagesItem> messages, bool group = false) {
    ChatState state;
    GetChatItem conversation;
    conversation.id = 1;
    conversation.isGroup = group;
    state.selectedConversation = conversation;
    state.selectedConversationMessages = std::move(messages);
    return state;
}

// Runs the event loop until the shared highlighter has the colours of every code block in `state` (they are
// made off the UI thread), so that a picture of it shows them; at most 30 s.
inline void awaitCodeColours(const ChatState& state) {
    // One deadline covers the whole thread, not each message. Once it has expired the remaining
    // messages are skipped and the function returns without an error, so a picture may then lack
    // colours.
    QDeadlineTimer deadline(30'000);
    for (const auto& message : state.selectedConversationMessages) {
        // The layout itself is the probe: each pass lays the message out again and reads
        // codePending, with events processed in between.
        while (!deadline.hasExpired() && layoutBubble(message, state, {}, 1000, environment()).codePending)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
}

// A group thread with every element a row can show, and the view state of each row; the code blocks'
// colours are ready.
inline ChatState everyElement(std::vector<BubbleViewState>& views) {
    std::vector<GetChatMessagesItem> messages;
    // Messages and views grow only through this lambda, which keeps the two lists the same length
    // and in the same order.
    auto add = [&](GetChatMessagesItem m, BubbleViewState view = {}) {
        messages.push_back(std::move(m));
        views.push_back(std::move(view));
    };
    add(textMessage(1,
                    "Hello! This is *bold*, _italic_, ~struck~ and `inline code`, with a link "
                    "https://example.org/help."));
    auto reply = textMessage(2, "Thanks, that fixed it.", true);
    reply.replyToMessageId = 1;
    reply.replyToSenderUserName = "Dana Agent";
    reply.replyToMessageContent =
        "Hello! This is bold, italic and a rather long quote that goes on to a second line and more";
    reply.replyToMessageType = "text";
    reply.isEdited = true;
    reply.isRead = true;
    add(reply);
    auto forwarded = textMessage(3, "Forwarded note");
    forwarded.isForwarded = true;
    forwarded.forwardedFromName = "Billing";
    add(forwarded);
    auto image = textMessage(4, "", true);
    image.messageType = "media";
    image.media.emplace({media("image", "screen.png")});
    image.caption = "The screen I see";
    image.isDelivered = true;
    add(image);
    auto files = textMessage(5, "");
    files.messageType = "media";
    files.media.emplace(
        {media("document", "invoice-2024-05.pdf"), media("video", "clip.mp4"), media("audio", "voice.m4a")});
    add(files);
    // The 40 in the view scrolls the code sideways, and the long comment in the js line gives it
    // something to scroll.
    add(textMessage(6,
                    "Try this:\n```js\nconst total = items.reduce((a, b) => a + b.price, 0); // sum of every "
                    "price in the basket\n```\n"
                    "```my-lang\nnot a block\n```"),
        BubbleViewState{true, false, std::nullopt, {40}});
    BubbleViewState card;
    card.linkPreview = LinkPreviewData{QUrl("https://example.org/help"), "Help centre",
                                       "Answers to common questions about your account and billing.",
                                       QUrl("https://example.org/og.png"), QSize(80, 80)};
    // The card paints the image its preview fetch decoded.
    QImage cardImage(80, 80, QImage::Format_RGB32);
    // A new QImage has uninitialised pixels; filling it makes the picture the same on each run.
    cardImage.fill(QColor(0x4F, 0x8E, 0xD8));
    card.linkPreview->image = cardImage;
    add(textMessage(7, "https://example.org/help"), card);
    auto reacted = textMessage(8, "Great, thank you!", true);
    // One reaction lists the current client among its reactors and the other lists nobody, so both
    // the own and the ordinary pill appear. The counts are set by hand and not derived from the
    // reactors.
    core::models::MessageReactionData mine;
    mine.count = 2;
    core::models::MessageReactor me;
    me.clientId = kMe;
    me.name = "Me";
    mine.reactors = {me};
    core::models::MessageReactionData other;
    other.count = 1;
    reacted.reactionsMap.insertOrAssign("\xF0\x9F\x91\x8D", mine);
    reacted.reactionsMap.insertOrAssign("\xF0\x9F\x98\x82", other);
    reacted.isDelivered = true;
    add(reacted);
    auto pending = textMessage(9, "Sending…", true);
    // The id is digits held as text, which messageStatusKind takes as not yet confirmed, so this
    // row shows the clock.
    pending.id = core::models::Json("1700000000001");
    add(pending);
    auto failed = textMessage(10, "This one failed", true);
    // The same text has to stand in failedMessageIds below. Being listed there is what sets this
    // row apart from the pending one above, since both ids are text.
    failed.id = core::models::Json("1700000000002");
    add(failed);
    auto hit = textMessage(11, "A search hit");
    add(hit, BubbleViewState{true, true, std::nullopt, {}});
    auto state = stateWith(std::move(messages), true);
    state.failedMessageIds = {"1700000000002"};
    // Runs last, as it only waits for messages already in the state.
    awaitCodeColours(state);
    return state;
}

}  // namespace tandrell::chat::screens::testkit
