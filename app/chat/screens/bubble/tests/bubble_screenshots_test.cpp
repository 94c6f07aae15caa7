/*
 * Paints a whole thread in several scenes, saves each as a picture and compares pixels of that
 * picture with the layout it came from. ThreadPage lays out and paints the rows in its paint event
 * and records each layout with its top. The test reads these records afterwards, so the page must
 * have been shown and painted first. It then maps layout points into the picture to check order,
 * side, bubble colour and tail.
 */
#include "chat/screens/bubble/chat_background.h"
#include "chat/screens/bubble/tests/bubble_fixture.h"
#include "shell/i18n/fallback_translations.h"
#include "shell/widgets/tests/screenshot_support.h"

#include <QtGui/QLinearGradient>
#include <QtGui/QPainter>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

namespace tandrell::chat::screens {
namespace {

using namespace testkit;

// A thread as the delegate paints it: the backdrop first, then each row stacked from the top.
class ThreadPage : public QWidget {
public:
    // There must be one view state for each message, because painting reads both lists with the
    // same index.
    ThreadPage(ChatState state, std::vector<BubbleViewState> views, bool dark, bool rtl)
        : state_(std::move(state)), views_(std::move(views)), dark_(dark), rtl_(rtl) {}

    // Each row as last painted: its layout and its top in the page.
    std::vector<std::pair<BubbleLayout, double>> rows;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // The phase and the scroll offset are fixed, so the backdrop does not change from run to
        // run.
        paintChatBackground(painter, rect(), 0.1, 0, dark_);
        auto env = environment(dark_, width(), rtl_);
        env.translate = [](const QString& key) {
            return shell::FallbackTranslations::translate(key);
        };
        BubblePaintContext context;
        // Any address gets a gradient of the requested size at once, so the picture does not
        // depend on loading images.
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
        // A widget can be painted more than once. Without clearing, the rows would pile up and
        // their number would no longer match the messages.
        rows.clear();
        for (std::size_t i = 0; i < state_.selectedConversationMessages.size(); ++i) {
            const auto& message = state_.selectedConversationMessages[i];
            const auto layout = layoutBubble(message, state_, views_[i], width(), env);
            // translate() adds to the current transform, so it is undone after each row; otherwise
            // the offsets would add up down the page.
            painter.save();
            painter.translate(0, y);
            // The copy keeps the hover mark on this row alone.
            BubblePaintContext rowContext = context;
            if (views_[i].hovered)
                rowContext.hovered = {BubbleElement::codeBlock, 0, {}, {}};
            paintBubble(painter, layout, rowContext);
            painter.restore();
            rows.emplace_back(layout, y);
            // Rows are 4 apart: a first row at 8 with a height of 50 puts the next one at 62.
            y += layout.height + 4;
        }
    }

private:
    ChatState state_;
    std::vector<BubbleViewState> views_;
    bool dark_, rtl_;
};

// The bubble colours of the table: own and other, light and dark.
QColor bubbleColour(bool own, bool dark) {
    if (own)
        return QColor::fromRgba(dark ? 0xFF005C4B : 0xFFD9FDD3);
    return QColor::fromRgba(dark ? 0xFF202C33 : 0xFFFFFFFF);
}

TEST(BubbleScreenshots, ThreadWithEveryElement) {
    // The page's translate callback reads these texts while painting, so they are loaded before
    // the first page is shown.
    shell::FallbackTranslations::preload();
    // Three of the four combinations of the two scene switches are drawn; both switched on
    // together is not among them.
    for (const shell::testkit::Scene scene :
         {shell::testkit::Scene{false, false}, shell::testkit::Scene{true, false},
          shell::testkit::Scene{false, true}}) {
        std::vector<BubbleViewState> views;
        // This also fills views, so it has to run before the page is created from both.
        auto state = everyElement(views);
        auto* root = shell::testkit::sceneRoot(
            scene, [&](QWidget*) { return new ThreadPage(state, views, scene.dark, scene.rightToLeft); },
            {1000, 2000});
        root->show();
        shell::testkit::settle();
        const QString path =
            shell::testkit::saveScreenshot(root, QStringLiteral("chat_bubbles_") + scene.suffix());
        // The picture is read back from the saved file, so the pixel checks apply to what was
        // written.
        const QImage shot(path);
        ASSERT_FALSE(shot.isNull());
        auto* page = root->findChild<ThreadPage*>();
        ASSERT_NE(page, nullptr);
        // Equal counts make it valid to use one index for rows, messages and view states in the
        // loop below.
        ASSERT_EQ(page->rows.size(), state.selectedConversationMessages.size());
        // The picture shows the root, not just the page, so the page's own offset goes into every
        // point that is looked up.
        const QPoint pageAt = page->mapTo(root, QPoint(0, 0));
        double lastTop = -1;
        for (std::size_t i = 0; i < page->rows.size(); ++i) {
            const auto& message = state.selectedConversationMessages[i];
            const auto& [layout, top] = page->rows[i];
            SCOPED_TRACE(testing::Message() << "row " << i << ": " << message.content);
            const bool own = message.senderClientId == kMe;
            // In the picture's coordinates.
            const auto at = [&](QPointF content) {
                // With scale 1, origin (10, 0), row top 62 and the page at (0, 0), the content
                // point (5, 2) lands on pixel (15, 64).
                return (QPointF(pageAt) + QPointF(0, top) + layout.origin + layout.scale * content).toPoint();
            };
            const QRectF bubble(at(layout.bubble.topLeft()), at(layout.bubble.bottomRight()));
            // In message order from the top; own bubbles on the trailing side, the others' on the leading
            // one.
            EXPECT_GT(top, lastTop);
            lastTop = top;
            const bool onTheRight = bubble.center().x() > pageAt.x() + page->width() / 2.0;
            // The inequality swaps the sides for right to left: an own bubble is on the right in
            // one direction and on the left in the other.
            EXPECT_EQ(onTheRight, own != scene.rightToLeft);
            // The search hit is drawn in its own colour; every other bubble in the table's.
            if (views[i].jumpHighlighted || message.content == "A search hit")
                continue;
            EXPECT_EQ(layout.bubbleColor.rgb(), bubbleColour(own, scene.dark).rgb());
            // Half the width keeps the sample away from the corners.
            const QPoint inside = at(layout.bubble.topLeft() + QPointF(layout.bubble.width() / 2, 2));
            EXPECT_TRUE(shell::testkit::alike(shot.pixelColor(inside), layout.bubbleColor))
                << "the bubble's colour at its top";
            // The tail sticks out of the outer edge near its top, mirrored right to left.
            EXPECT_EQ(layout.tailOnRight, own != scene.rightToLeft);
            // The sample lies 3 units outside the bubble, where only the tail can give the
            // expected colour. For a tail 20 high it is taken 3 below the tail's top.
            const double outside = layout.tailOnRight ? layout.bubble.right() + 3 : layout.bubble.left() - 3;
            const QPoint tail = at(QPointF(outside, layout.tail.top() + 0.15 * layout.tail.height()));
            EXPECT_TRUE(shell::testkit::alike(shot.pixelColor(tail), layout.tailColor, 24))
                << "the tail beside the bubble";
        }
        // This also deletes the page and its recorded rows, so nothing taken from them may outlive
        // the pass.
        delete root;
    }
}

}  // namespace
}  // namespace tandrell::chat::screens
