#include "app/shell/widgets/tests/screenshot_support.h"
#include "chat/screens/bubble/chat_background.h"
#include "chat/screens/bubble/tests/bubble_fixture.h"
#include "shell/i18n/fallback_translations.h"

#include <QtGui/QLinearGradient>
#include <QtGui/QPainter>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

namespace tandrell::chat::screens {
namespace {

using namespace testing;

// A thread as the delegate paints it: the backdrop first, then each row stacked from the top.
class ThreadPage : public QWidget {
public:
    ThreadPage(ChatState state, std::vector<BubbleViewState> views, bool dark, bool rtl)
        : state_(std::move(state)), views_(std::move(views)), dark_(dark), rtl_(rtl) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        paintChatBackground(painter, rect(), 0.1, 0, dark_);
        auto env = environment(dark_, width(), rtl_);
        env.translate = [](const QString& key) { return shell::FallbackTranslations::translate(key); };
        BubblePaintContext context;
        context.images = [](const QUrl&, QSize size) {
            QImage image(size, QImage::Format_ARGB32_Premultiplied);
            QPainter p(&image);
            QLinearGradient g(0, 0, size.width(), size.height());
            g.setColorAt(0, QColor(0x4F, 0x8E, 0xD8));
            g.setColorAt(1, QColor(0xF2, 0xB1, 0x5A));
            p.fillRect(image.rect(), g);
            return std::optional<QImage>(image);
        };
        double y = 8;
        for (std::size_t i = 0; i < state_.selectedConversationMessages.size(); ++i) {
            const auto& message = state_.selectedConversationMessages[i];
            const auto layout = layoutBubble(message, state_, views_[i], width(), env);
            painter.save();
            painter.translate(0, y);
            BubblePaintContext rowContext = context;
            if (views_[i].hovered) rowContext.hovered = {BubbleElement::codeBlock, 0, {}, {}};
            paintBubble(painter, layout, rowContext);
            painter.restore();
            y += layout.height + 4;
        }
    }

private:
    ChatState state_;
    std::vector<BubbleViewState> views_;
    bool dark_, rtl_;
};

ChatState everyElement(std::vector<BubbleViewState>& views) {
    std::vector<GetChatMessagesItem> messages;
    auto add = [&](GetChatMessagesItem m, BubbleViewState view = {}) {
        messages.push_back(std::move(m));
        views.push_back(std::move(view));
    };
    add(textMessage(1, "Hello! This is *bold*, _italic_, ~struck~ and `inline code`, with a link https://example.org/help."));
    auto reply = textMessage(2, "Thanks, that fixed it.", true);
    reply.replyToMessageId = 1;
    reply.replyToSenderUserName = "Dana Agent";
    reply.replyToMessageContent = "Hello! This is bold, italic and a rather long quote that goes on to a second line and more";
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
    files.media.emplace({media("document", "invoice-2024-05.pdf"), media("video", "clip.mp4"), media("audio", "voice.m4a")});
    add(files);
    add(textMessage(6, "Try this:\n```js\nconst total = items.reduce((a, b) => a + b.price, 0); // sum of every price in the basket\n```\n"
                       "```my-lang\nnot a block\n```"),
        BubbleViewState{true, false, std::nullopt, {40}});
    BubbleViewState card;
    card.linkPreview = LinkPreviewData{QUrl("https://example.org/help"), "Help centre",
                                       "Answers to common questions about your account and billing.",
                                       QUrl("https://example.org/og.png"), QSize(80, 80)};
    add(textMessage(7, "https://example.org/help"), card);
    auto reacted = textMessage(8, "Great, thank you!", true);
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
    pending.id = core::models::Json("1700000000001");
    add(pending);
    auto failed = textMessage(10, "This one failed", true);
    failed.id = core::models::Json("1700000000002");
    add(failed);
    auto hit = textMessage(11, "A search hit");
    add(hit, BubbleViewState{true, true, std::nullopt, {}});
    auto state = stateWith(std::move(messages), true);
    state.failedMessageIds = {"1700000000002"};
    return state;
}

TEST(BubbleScreenshots, ThreadWithEveryElement) {
    shell::FallbackTranslations::preload();
    for (const shell::testing::Scene scene : {shell::testing::Scene{false, false}, shell::testing::Scene{true, false},
                                              shell::testing::Scene{false, true}}) {
        std::vector<BubbleViewState> views;
        auto state = everyElement(views);
        auto* root = shell::testing::sceneRoot(
            scene, [&](QWidget*) { return new ThreadPage(state, views, scene.dark, scene.rightToLeft); }, {1000, 2000});
        root->show();
        shell::testing::settle();
        const QString path = shell::testing::saveScreenshot(root, QStringLiteral("chat_bubbles_") + scene.suffix());
        EXPECT_FALSE(QImage(path).isNull());
        delete root;
    }
}

}  // namespace
}  // namespace tandrell::chat::screens
