// The caption screen as the conversation opens it (a full-window dialog of the router), with three files and
// with one document, and the attachment dialog, in the light, dark and right-to-left forms.
#include "chat/screens/composer/attachment_picker_content.h"
#include "chat/screens/composer/caption_preview.h"
#include "chat/screens/composer/conversation_attachments.h"
#include "chat/screens/composer/media_caption_screen.h"
#include "chat/screens/composer/thumbnail_strip.h"

#include "platform/async/lifetime.h"
#include "platform/async/spawn.h"
#include "platform/ui/router_view.h"
#include "shell/widgets/tests/screenshot_support.h"
#include "testing/support/wait_for.h"

#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtGui/QLinearGradient>
#include <QtGui/QPainter>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>

#include <gtest/gtest.h>

namespace tandrell::chat::screens {
namespace {

using shell::testkit::Scene;
using tandrell::testkit::waitUntil;

// The scenes are light, dark and right to left; each screenshot is taken once in each.
const Scene kScenes[] = {Scene{}, Scene{.dark = true}, Scene{.rightToLeft = true}};

// Writes sample files, puts a routed page into a scene and photographs the caption screen over it.
// Each scene gets a fresh stage, while the temporary folder lasts for the whole test.
class CaptionScreenshots : public ::testing::Test {
protected:
    PickedFile photo(const QString& name, QSize size, int hue) {
        QImage image(size, QImage::Format_RGB32);
        QPainter painter(&image);
        QLinearGradient sky(0, 0, 0, size.height());
        sky.setColorAt(0, QColor::fromHsv(hue, 110, 235));
        // The remainder keeps the hue within 0 to 359: 200 ends at 240, while 340 would wrap round
        // to 20.
        sky.setColorAt(1, QColor::fromHsv((hue + 40) % 360, 150, 200));
        painter.fillRect(image.rect(), sky);
        painter.setBrush(QColor(0x2e, 0x7d, 0x32));
        // The ellipse is centred on the bottom edge, so only its upper half shows, as a hill. For
        // 1200x800 the centre is (400, 800) and the radii are 600 and 266.
        painter.drawEllipse(QPoint(size.width() / 3, size.height()), size.width() / 2, size.height() / 3);
        // The painter has to let go of the image before it is saved.
        painter.end();
        const QString path = folder.filePath(name);
        image.save(path);
        // The size is read from disk after saving, because the encoded length is not known
        // earlier.
        return PickedFile{path, name, QFileInfo(path).size(), std::nullopt};
    }
    PickedFile document(const QString& name, qint64 size) {
        QFile out(folder.filePath(name));
        out.open(QIODevice::WriteOnly);
        // The filler has exactly `size` bytes, so the size reported below is the real one once the
        // file closes on return.
        out.write(QByteArray(size, 'x'));
        return PickedFile{out.fileName(), name, size, std::nullopt};
    }

    // The screen shown inside the scene's root; null when it did not open.
    static MediaCaptionScreen* shownScreen(QWidget* root) {
        MediaCaptionScreen* screen = nullptr;
        // Hidden screens are passed over; the wait ends as soon as a visible one is found, and a
        // timeout leaves the pointer null.
        waitUntil([&] {
            for (MediaCaptionScreen* candidate : root->findChildren<MediaCaptionScreen*>())
                screen = candidate->isVisible() ? candidate : screen;
            return screen != nullptr;
        });
        return screen;
    }
    // The files are taken by value, so the coroutine has its own copy when it resumes after the
    // caller has moved on.
    QCoro::Task<void> show(QWidget* page, std::vector<PickedFile> files) {
        // The token is taken before the suspension, so that after it the coroutine can tell
        // whether the fixture still exists without touching it.
        auto alive = lifetime.token();
        co_await showMediaCaptionScreen(page, std::move(files));
        if (alive.gone("caption screenshot"))
            co_return;
    }

    // A page of a router inside a root of the scene, shown.
    struct Stage {
        // Declared before the root so that it is destroyed after it: the router view inside the
        // root holds a plain pointer to the router.
        std::unique_ptr<platform::ui::Router> router;
        std::unique_ptr<QWidget> root;
        QWidget* page = nullptr;
    };
    static std::unique_ptr<Stage> stage(const Scene& scene) {
        auto made = std::make_unique<Stage>();
        // The callbacks keep this plain pointer. The stage lives on the heap, so its address stays
        // the same when the unique_ptr is returned.
        Stage* at = made.get();
        made->root.reset(shell::testkit::sceneRoot(
            scene,
            [at](QWidget* context) {
                platform::ui::RouteTable table;
                table.addRoute({QStringLiteral("/"), QString(), QString(), platform::ui::Transition::none,
                                [at](const platform::ui::RouteContext&) {
                                    // The page is recorded when the router builds the route, which
                                    // is what the wait at the end looks for.
                                    return at->page = new QWidget;
                                }});
                at->router = std::make_unique<platform::ui::Router>(
                    std::move(table), std::make_shared<platform::ui::NavigatorKey>());
                return new platform::ui::RouterView(at->router.get(), context);
            },
            {760, 620}));
        made->root->show();
        EXPECT_TRUE(waitUntil([at] { return at->page != nullptr; }));
        return made;
    }

    // Shows the screen with `files` in each scene, then `prepare` it and saves it as `name`.
    void shoot(const QString& name, const std::vector<PickedFile>& files,
               const std::function<void(MediaCaptionScreen&)>& prepare) {
        for (const Scene& scene : kScenes) {
            SCOPED_TRACE(scene.suffix().toStdString());
            const auto shown = stage(scene);
            ASSERT_NE(shown->page, nullptr);
            // The coroutine stays suspended while the screen is open, so it is spawned and the
            // test carries on to find the screen.
            platform::async::spawn(show(shown->page, files), "caption screenshot");
            MediaCaptionScreen* screen = shownScreen(shown->root.get());
            ASSERT_NE(screen, nullptr);
            prepare(*screen);
            // Settling comes after `prepare`, so that the changes it made are in the picture.
            shell::testkit::settle();
            const QString path = shell::testkit::saveScreenshot(shown->root.get(), name + scene.suffix());
            EXPECT_FALSE(QImage(path).isNull());
            screen->closeButton()->click();
            // Confirming the discard ends the screen, and the settling that follows gives the
            // coroutine a chance to finish before the stage is destroyed.
            screen->discardButton()->click();
            shell::testkit::settle();
        }
    }

    QTemporaryDir folder;
    platform::async::Lifetime lifetime;  // last: it ends first
};

TEST_F(CaptionScreenshots, ThreeFilesAndADocument) {
    // The document is 1.5 MiB: 1572864 is 1.5 times 1024 times 1024.
    const std::vector<PickedFile> three{photo(QStringLiteral("Harbour at dawn.png"), {1200, 800}, 200),
                                        photo(QStringLiteral("Receipt.jpg"), {600, 900}, 30),
                                        document(QStringLiteral("Contract draft.pdf"), 1572864)};
    shoot(QStringLiteral("chat_caption_three_"), three, [](MediaCaptionScreen& screen) {
        EXPECT_EQ(screen.title(), QStringLiteral("1 / 3"));
        EXPECT_TRUE(screen.thumbnails()->isVisible());
        EXPECT_EQ(screen.thumbnails()->tileCount(), 3);
        screen.captionField()->setPlainText(QStringLiteral("The harbour photos and the contract"));
    });
    shoot(QStringLiteral("chat_caption_three_document_shown_"), three, [](MediaCaptionScreen& screen) {
        // The index counts from zero, so 2 is the document, the third file.
        screen.select(2);
        EXPECT_EQ(screen.preview()->kind(), FileKind::document);
        // The emphasis moves gradually, so the picture waits for its final value.
        EXPECT_TRUE(waitUntil([&] { return screen.thumbnails()->emphasis(2) == 1.0; })) << "the border moved";
    });
    shoot(QStringLiteral("chat_caption_document_"),
          {document(QStringLiteral("Quarterly report.PDF"), 48'213)}, [](MediaCaptionScreen& screen) {
              EXPECT_EQ(screen.title(), QStringLiteral("1 / 1"));
              EXPECT_FALSE(screen.thumbnails()->isVisible()) << "no strip for one file";
          });
}

// The question the close button asks, between the top bar and the preview, with the caption typed so far.
TEST_F(CaptionScreenshots, TheCloseButtonAsksBeforeTheFilesGo) {
    shoot(QStringLiteral("chat_caption_discard_prompt_"),
          {photo(QStringLiteral("Harbour at dawn.png"), {1200, 800}, 200)}, [](MediaCaptionScreen& screen) {
              EXPECT_EQ(screen.window()->focusWidget(), screen.captionField())
                  << "typing starts in the caption";
              screen.captionField()->setPlainText(QStringLiteral("The harbour"));
              // This first click only brings up the question; the screen stays open for the
              // picture.
              screen.closeButton()->click();
              QWidget* prompt = screen.discardPrompt();
              // A failure here leaves only this lambda, and `shoot` goes on to save and close.
              ASSERT_TRUE(prompt->isVisible());
              EXPECT_EQ(screen.window()->focusWidget(), screen.keepButton())
                  << "a key pressed at once keeps them";
              EXPECT_EQ(screen.keepButton()->text(), QStringLiteral("Keep"));
              EXPECT_EQ(screen.discardButton()->text(), QStringLiteral("Discard"));
              // The button's lower edge is mapped into the screen's coordinates to compare it with
              // the prompt, with one pixel of tolerance.
              EXPECT_LE(screen.closeButton()->mapTo(&screen, QPoint(0, screen.closeButton()->height())).y(),
                        prompt->y() + 1)
                  << "under the top bar";
              // QRect's bottom is the last row inside: a prompt at y 50 and 40 high gives 89, so
              // the preview may start at 89 or lower down.
              EXPECT_LE(prompt->geometry().bottom(), screen.preview()->mapTo(&screen, QPoint(0, 0)).y());
              // The buttons follow the question in the reading direction.
              const bool rtl = screen.layoutDirection() == Qt::RightToLeft;
              EXPECT_EQ(screen.keepButton()->x() < screen.discardButton()->x(), !rtl);
          });
}

// The attachment dialog as the attach button opens it, over the page.
TEST_F(CaptionScreenshots, TheAttachmentDialog) {
    for (const Scene& scene : kScenes) {
        SCOPED_TRACE(scene.suffix().toStdString());
        const auto shown = stage(scene);
        ASSERT_NE(shown->page, nullptr);
        platform::ui::DialogOptions options;
        // Uses the width constant of the conversation's attachment code, so the picture follows
        // any change to it.
        options.width = ConversationAttachments::kDialogWidth;
        platform::async::spawn(shown->router->showDialog(
                                   [](const platform::ui::DialogHandle& handle) -> QWidget* {
                                       AttachmentPickerContent::Actions actions;
                                       // The handle is captured by value because the builder
                                       // receives it only by reference, and the action may run
                                       // after the builder has returned.
                                       actions.close = [handle] {
                                           handle.close();
                                       };
                                       return new AttachmentPickerContent(std::move(actions));
                                   },
                                   options),
                               "attachment dialog screenshot");
        AttachmentPickerContent* content = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            content = shown->root->findChild<AttachmentPickerContent*>();
            return content != nullptr && content->isVisible();
        }));
        shell::testkit::settle();
        const QString path = shell::testkit::saveScreenshot(
            shown->root.get(), QStringLiteral("chat_attachment_dialog_") + scene.suffix());
        EXPECT_FALSE(QImage(path).isNull());
        // The dialog was opened last, so it is the top entry of the stack; it is closed by key, as
        // no row or button is pressed here.
        shown->router->close(shown->router->stack().back().key);
        shell::testkit::settle();
    }
}

}  // namespace
}  // namespace tandrell::chat::screens
