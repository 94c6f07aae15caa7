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
    ThreadPage(ChatState state, std::vector<BubbleViewState> views, bool dark, bool rtl)
        : state_(std::move(state)), views_(std::move(views)), dark_(dark), rtl_(rtl) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        paintChatBackground(painter, rect(), 0.1, 0, dark_);
        auto env = environment(dark_, width(), rtl_);
        env.translate = [](const QString& key) {
            return shell::FallbackTranslations::translate(key);
        };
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
            if (views_[i].hovered)
                rowContext.hovered = {BubbleElement::codeBlock, 0, {}, {}};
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

TEST(BubbleScreenshots, ThreadWithEveryElement) {
    shell::FallbackTranslations::preload();
    for (const shell::testkit::Scene scene :
         {shell::testkit::Scene{false, false}, shell::testkit::Scene{true, false},
          shell::testkit::Scene{false, true}}) {
        std::vector<BubbleViewState> views;
        auto state = everyElement(views);
        auto* root = shell::testkit::sceneRoot(
            scene, [&](QWidget*) { return new ThreadPage(state, views, scene.dark, scene.rightToLeft); },
            {1000, 2000});
        root->show();
        shell::testkit::settle();
        const QString path =
            shell::testkit::saveScreenshot(root, QStringLiteral("chat_bubbles_") + scene.suffix());
        EXPECT_FALSE(QImage(path).isNull());
        delete root;
    }
}

}  // namespace
}  // namespace tandrell::chat::screens
