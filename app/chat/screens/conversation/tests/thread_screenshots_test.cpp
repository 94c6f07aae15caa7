// The painted thread with every row element over the backdrop, in the light, dark and right-to-left forms.
#include "chat/screens/bubble/tests/bubble_fixture.h"
#include "chat/screens/conversation/thread_view.h"
#include "shell/i18n/fallback_translations.h"
#include "shell/widgets/tests/screenshot_support.h"

#include <QtGui/QLinearGradient>
#include <QtGui/QPainter>
#include <QtTest/QSignalSpy>
#include <QtWidgets/QScrollBar>

#include <gtest/gtest.h>

namespace tandrell::chat::screens {
namespace {

using namespace testkit;

std::optional<QImage> gradient(const QUrl&, QSize size) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    QLinearGradient g(0, 0, size.width(), size.height());
    g.setColorAt(0, QColor(0x4F, 0x8E, 0xD8));
    g.setColorAt(1, QColor(0xF2, 0xB1, 0x5A));
    p.fillRect(image.rect(), g);
    return image;
}

TEST(ThreadScreenshots, ThreadWithEveryElementAndTheTypingBubble) {
    shell::FallbackTranslations::preload();
    for (const shell::testkit::Scene scene :
         {shell::testkit::Scene{false, false}, shell::testkit::Scene{true, false},
          shell::testkit::Scene{false, true}}) {
        std::vector<BubbleViewState> views;
        ChatState state = everyElement(views);
        TypingState typing;
        typing.name = "Dana Agent";
        state.typingMap.insertOrAssign(state.selectedConversation->id, typing);
        ThreadView* thread = nullptr;
        auto* root = shell::testkit::sceneRoot(scene,
                                               [&](QWidget* context) {
                                                   thread = new ThreadView(context);
                                                   return thread;
                                               },
                                               {1000, 1900});
        thread->setImageSource(gradient);
        thread->setBackdropTime(0.1);
        auto env = ThreadView::environmentFor(thread, kMe);
        env.locale = QLocale(QLocale::English, QLocale::UnitedStates);
        env.now = localTime(2024, 5, 10, 12, 0);
        thread->setEnvironment(env);
        thread->apply(state);
        for (std::size_t i = 0; i < views.size(); ++i) {
            const QString key = threadRowKey(state.selectedConversationMessages[i]);
            thread->changeViewState(key, [&](BubbleViewState& view) { view = views[i]; });
        }
        root->show();
        QSignalSpy settled(thread, &ThreadView::settled);
        thread->scheduleLayout();
        ASSERT_TRUE(settled.wait());
        shell::testkit::settle();
        // Everything fits: the list starts at the top and ends with the typing bubble at the bottom.
        EXPECT_TRUE(thread->isAtBottom());
        EXPECT_EQ(thread->visibleListRange().first, thread->threadModel().rowCount() - 1);
        const QString path =
            shell::testkit::saveScreenshot(root, QStringLiteral("chat_thread_") + scene.suffix());
        EXPECT_FALSE(QImage(path).isNull());
        delete root;
    }
}

}  // namespace
}  // namespace tandrell::chat::screens
