// The painted thread with every row element over the backdrop, in the light, dark and right-to-left forms;
// the backdrop drifting under the rows as they were painted, through scrolls; the backdrop of a scroll that
// goes on as it went, and of whatever comes after the list rests.
#include "chat/screens/bubble/tests/bubble_fixture.h"
#include "chat/screens/conversation/thread_view.h"
#include "shell/i18n/fallback_translations.h"
#include "shell/theme/app_colors_context.h"
#include "shell/widgets/tests/screenshot_support.h"

#include <QtGui/QLinearGradient>
#include <QtGui/QPainter>
#include <QtGui/QScreen>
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

// The window as last painted on screen (not painted again for the picture).
QImage onScreen(QWidget* window) {
    shell::testkit::settle();
    return window->screen()->grabWindow(window->winId()).toImage().convertToFormat(QImage::Format_RGB32);
}

// How many pixels of `area` in `a` differ from those of `b` at `offset` from them by more than `tolerance`
// on a channel.
int differing(const QImage& a, const QImage& b, QRect area, QPoint offset = {}, int tolerance = 2) {
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            count += shell::testkit::alike(a.pixelColor(x, y), b.pixelColor(QPoint(x, y) + offset), tolerance)
                         ? 0
                         : 1;
    return count;
}

// The backdrop alone at a phase, as the view's viewport would show it.
QImage backdropOf(const ThreadView& thread, double phase, bool dark) {
    QImage image(thread.viewport()->size(), QImage::Format_RGB32);
    QPainter painter(&image);
    paintChatBackground(painter, QRectF(thread.rect()).translated(-thread.viewport()->pos()), phase,
                        thread.scrollOffset(), dark);
    return image;
}

// A thread of `count` plain messages shown in a scene, its backdrop held at `phase`, laid out.
struct ShownThread {
    QWidget* root = nullptr;
    ThreadView* thread = nullptr;
    BubbleEnvironment env;
    QRect viewport;  // in the root
    QRect gap;       // the trailing tenth of the viewport, beside the rows: only the backdrop shows there
};

ShownThread showThread(const shell::testkit::Scene& scene, int count, double phase) {
    std::vector<GetChatMessagesItem> messages;
    for (int i = 0; i < count; ++i)
        messages.push_back(textMessage(i + 1, "Message " + std::to_string(i + 1) + " of the thread", false));
    ShownThread shown;
    shown.root = shell::testkit::sceneRoot(scene, [&](QWidget* context) {
        shown.thread = new ThreadView(context);
        return shown.thread;
    });
    shown.thread->setBackdropTime(phase);
    shown.env = ThreadView::environmentFor(shown.thread, kMe);
    shown.env.locale = QLocale(QLocale::English, QLocale::UnitedStates);
    shown.env.now = localTime(2024, 5, 10, 12, 0);
    shown.thread->setEnvironment(shown.env);
    shown.thread->apply(stateWith(messages));
    shown.root->show();
    QSignalSpy settled(shown.thread, &ThreadView::settled);
    shown.thread->scheduleLayout();
    EXPECT_TRUE(settled.wait());
    const QWidget* viewport = shown.thread->viewport();
    shown.viewport = QRect(viewport->mapTo(shown.root, QPoint()), viewport->size());
    // Their rows hang from the leading side; the trailing tenth shows only the backdrop.
    const int gapWidth = shown.viewport.width() / 10;
    shown.gap = scene.rightToLeft ? QRect(shown.viewport.topLeft(), QSize(gapWidth, shown.viewport.height()))
                                  : QRect(shown.viewport.right() - gapWidth + 1, shown.viewport.top(),
                                          gapWidth, shown.viewport.height());
    return shown;
}

// The backdrop drifts (two new phases, with a scroll in the same frame as the second or not) in a layer of
// its own: each frame on screen is what painting everything again shows, the rows over the new backdrop.
TEST(ThreadScreenshots, TheBackdropDriftsUnderTheRowsAsTheyWerePainted) {
    shell::FallbackTranslations::preload();
    struct Step {
        double phase;
        int scrollBy;
    };
    const Step steps[] = {{0.6, 0}, {0.1, -300}, {0.6, 0}, {0.1, 600}};
    for (const shell::testkit::Scene scene :
         {shell::testkit::Scene{false, false}, shell::testkit::Scene{true, false},
          shell::testkit::Scene{false, true}}) {
        const ShownThread made = showThread(scene, 40, 0.1);
        QWidget* root = made.root;
        ThreadView* thread = made.thread;
        const BubbleEnvironment& env = made.env;
        const QRect& viewport = made.viewport;
        const QRect& gap = made.gap;
        QSignalSpy settled(thread, &ThreadView::settled);
        double phase = 0.1;
        int step = 0;
        for (const Step& s : steps) {
            SCOPED_TRACE(scene.suffix().toStdString() + " step " + std::to_string(step));
            // A frame of the drift first, whose rows the step's frame may keep.
            thread->setBackdropTime(s.phase + 0.3);
            phase = s.phase + 0.3;
            onScreen(root);
            if (s.scrollBy != 0) {
                QScrollBar* bar = thread->verticalScrollBar();
                bar->setValue(bar->value() + s.scrollBy);  // and the drift, in the same frame
            }
            const QImage backdrop = backdropOf(*thread, s.phase, scene.dark);
            const QRect gapInView = gap.translated(-viewport.topLeft());
            ASSERT_GT(differing(backdrop, backdropOf(*thread, phase, scene.dark), gapInView), 0)
                << "the step moves the backdrop beside the rows";
            thread->setBackdropTime(s.phase);
            phase = s.phase;
            const QImage shown = onScreen(root);
            EXPECT_EQ(differing(shown, backdrop, gap, -viewport.topLeft(), 3), 0)
                << "beside the rows, the backdrop of the phase";
            const QRect leading(scene.rightToLeft ? viewport.center().x() : viewport.left(), viewport.top(),
                                viewport.width() / 2, viewport.height());
            EXPECT_GT(differing(shown, backdrop, leading, -viewport.topLeft(), 8),
                      leading.width() * leading.height() / 20)
                << "the rows over it";
            // Everything painted again, rows and all, looks the same.
            thread->setEnvironment(env);
            settled.clear();
            ASSERT_TRUE(settled.wait());
            const QImage full = onScreen(root);
            EXPECT_EQ(differing(shown, full, viewport), 0) << "the rows as a full paint shows them";
            shell::testkit::saveScreenshot(
                root, QStringLiteral("chat_thread_drift_%1_").arg(step) + scene.suffix());
            ++step;
        }
        delete root;
    }
}

// A scroll step draws the backdrop of one more such step ahead. Whether the next step goes on that way, the
// other way or by another amount, its frame shows the backdrop of where the list is, under the rows as a
// full paint shows them.
TEST(ThreadScreenshots, AScrollShowsTheBackdropOfWhereTheListIs) {
    shell::FallbackTranslations::preload();
    // On as it went, the other way, on again, by more, and by less. The backdrop of a step drawn shows
    // exactly; a step too small to change it by a colour step keeps the one drawn (within 3).
    struct Step {
        int scrollBy;
        int tolerance;
    };
    const Step steps[] = {{-120, 0}, {-120, 0}, {-120, 0}, {120, 0}, {120, 0}, {-300, 0}, {-40, 3}};
    constexpr double kPhase = 0.2;
    for (const shell::testkit::Scene scene :
         {shell::testkit::Scene{false, false}, shell::testkit::Scene{true, false},
          shell::testkit::Scene{false, true}}) {
        const ShownThread shown = showThread(scene, 120, kPhase);
        QWidget* root = shown.root;
        ThreadView* thread = shown.thread;
        const QRect& viewport = shown.viewport;
        QSignalSpy settled(thread, &ThreadView::settled);
        onScreen(root);
        int index = 0;
        for (const Step& step : steps) {
            SCOPED_TRACE(scene.suffix().toStdString() + " step " + std::to_string(index++));
            QScrollBar* bar = thread->verticalScrollBar();
            const double before = thread->scrollOffset();
            bar->setValue(bar->value() + step.scrollBy);
            ASSERT_EQ(thread->scrollOffset(), before - step.scrollBy) << "the list moved by the whole step";
            const QImage frame = onScreen(root);
            EXPECT_EQ(differing(frame, backdropOf(*thread, kPhase, scene.dark), shown.gap,
                                -viewport.topLeft(), step.tolerance),
                      0)
                << "beside the rows, the backdrop of where the list is";
            thread->setEnvironment(shown.env);
            settled.clear();
            ASSERT_TRUE(settled.wait());
            EXPECT_EQ(differing(frame, onScreen(root), viewport), 0) << "the rows as a full paint shows them";
        }
        delete root;
    }
}

// Once the list rests (at its top, or only the drift moving), what was drawn ahead for the next step is let
// go. Whatever comes next (the drift, a scroll again, steps on, another theme, the drift in it) shows the
// backdrop of where the list is, of its phase and theme, under the rows as a full paint shows them.
TEST(ThreadScreenshots, AfterTheListRestsTheBackdropFollowsScrollDriftAndTheme) {
    shell::FallbackTranslations::preload();
    enum class Action { scroll, toTheTop, drift, otherTheme };
    struct Step {
        Action action;
        int scrollBy = 0;
    };
    const Step steps[] = {{Action::scroll, -120}, {Action::scroll, -120}, {Action::toTheTop},
                          {Action::drift},        {Action::scroll, 120},  {Action::scroll, 120},
                          {Action::otherTheme},   {Action::scroll, 120},  {Action::drift},
                          {Action::scroll, -120}, {Action::toTheTop}};
    for (const shell::testkit::Scene scene :
         {shell::testkit::Scene{false, false}, shell::testkit::Scene{true, false},
          shell::testkit::Scene{false, true}}) {
        double phase = 0.2;
        ShownThread shown = showThread(scene, 120, phase);
        QWidget* root = shown.root;
        ThreadView* thread = shown.thread;
        QScrollBar* bar = thread->verticalScrollBar();
        QSignalSpy settled(thread, &ThreadView::settled);
        bool dark = scene.dark;
        onScreen(root);
        int index = 0;
        for (const Step& step : steps) {
            SCOPED_TRACE(scene.suffix().toStdString() + " step " + std::to_string(index++));
            switch (step.action) {
                case Action::scroll: {
                    const int before = bar->value();
                    bar->setValue(before + step.scrollBy);
                    ASSERT_EQ(bar->value(), before + step.scrollBy) << "the list moved by the whole step";
                    break;
                }
                case Action::toTheTop:
                    bar->setValue(bar->minimum());
                    break;
                case Action::drift:
                    phase += 0.25;
                    thread->setBackdropTime(phase);
                    break;
                case Action::otherTheme: {
                    dark = !dark;
                    shell::AppColorsContext::install(root, dark ? shell::darkTheme() : shell::lightTheme());
                    BubbleEnvironment env = ThreadView::environmentFor(thread, kMe);
                    env.locale = shown.env.locale;
                    env.now = shown.env.now;
                    shown.env = env;
                    settled.clear();
                    thread->setEnvironment(env);
                    ASSERT_TRUE(settled.wait());
                    break;
                }
            }
            const QImage frame = onScreen(root);
            EXPECT_EQ(
                differing(frame, backdropOf(*thread, phase, dark), shown.gap, -shown.viewport.topLeft(), 0),
                0)
                << "beside the rows, the backdrop of where the list is";
            thread->setEnvironment(shown.env);
            settled.clear();
            ASSERT_TRUE(settled.wait());
            EXPECT_EQ(differing(frame, onScreen(root), shown.viewport), 0)
                << "the rows as a full paint shows them";
        }
        delete root;
    }
}

}  // namespace
}  // namespace tandrell::chat::screens
