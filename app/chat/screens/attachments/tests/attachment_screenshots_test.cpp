/*
 * Renders the attachment tiles and the two previews in a light, a dark and a right-to-left scene
 * and saves a picture of each. Every pass builds new widgets, waits until the fetches and decoded
 * pictures they depend on are there, lets the layout settle and only then takes the shot, so that
 * no picture catches a half-loaded state. The tiles run inside a whole conversation screen on the
 * shared fixture, while the previews stand alone with a fetcher and caches local to the test. For
 * the previews the saved picture is also read back to check the direction of the back arrow.
 */
#include "chat/screens/attachments/attachment_tiles.h"
#include "chat/screens/attachments/image_preview.h"
#include "chat/screens/attachments/video_preview.h"
#include "chat/screens/conversation_screen.h"

#include "chat/screens/conversation/tests/conversation_fixture.h"
#include "platform/ui/image_loader.h"
#include "shell/i18n/fallback_translations.h"
#include "shell/widgets/tests/screenshot_support.h"

#include <QtCore/QBuffer>
#include <QtCore/QTemporaryDir>
#include <QtGui/QLinearGradient>
#include <QtGui/QPainter>
#include <QtWidgets/QToolButton>

#include <gtest/gtest.h>

namespace tandrell::chat::screens::testkit {
namespace {

using shell::testkit::Scene;
using tandrell::testkit::MediaFiles;

// The suffix of the scene goes into each file name, which keeps the three passes from overwriting
// one another.
const Scene kScenes[] = {Scene{}, Scene{.dark = true}, Scene{.rightToLeft = true}};

// Draws a gradient with a hill cut off by the lower edge. For 800 by 536 the ellipse is centred at
// (266, 536) with radii 400 and 178, so only its upper half shows, from about y = 358 down.
QByteArray picture(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, 0, height);
    sky.setColorAt(0, QColor(0x4a, 0x90, 0xd9));
    sky.setColorAt(1, QColor(0xf5, 0xc2, 0x6b));
    painter.fillRect(image.rect(), sky);
    painter.setBrush(QColor(0x2e, 0x7d, 0x32));
    painter.drawEllipse(QPoint(width / 3, height), width / 2, height / 3);
    // Painting is finished before the image is encoded.
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The previews' back arrow, as the saved picture shows it, points where the window starts reading.
void expectBackArrowTowardsTheReadingStart(const QString& path, QWidget* root, QWidget* back,
                                           const Scene& scene) {
    const QImage shot(path);
    ASSERT_FALSE(shot.isNull());
    // The button's rectangle is mapped into root coordinates because the shot covers the whole
    // root. It is used directly as a pixel area, which needs a shot with one pixel per widget
    // unit.
    const QRect area(back->mapTo(root, QPoint(0, 0)), back->size());
    // Black is the frame's own background, against which the white arrow stands out. Reading
    // starts at the left in the first two scenes and at the right in the third.
    EXPECT_EQ(shell::testkit::arrowPointing(shot, area, Qt::black),
              scene.rightToLeft ? shell::testkit::Pointing::right : shell::testkit::Pointing::left);
}

class AttachmentScreens : public ConversationFixture {
protected:
    static void SetUpTestSuite() { shell::FallbackTranslations::preload(); }
    void TearDown() override {
        // The screen was given references to the fixture's chat and cubit, so it has to go before
        // the base class tears them down.
        screen.reset();
        ConversationFixture::TearDown();
    }
    QString url(const char* path) const {
        return server.baseUrl() + MediaFiles::path(QString::fromLatin1(path));
    }
    // Without an address the "url" key is left out altogether instead of being empty, which gives
    // the thread attachments that have nothing to fetch.
    Json media(const char* name, const char* type, std::optional<QString> address = {}) const {
        Json m{{"name", name}, {"type", type}, {"fileUrl", ""}, {"mimeType", ""}, {"uploadName", ""}};
        if (address)
            m["url"] = address->toStdString();
        return m;
    }
    void attach(int conversationId, int minute, std::vector<Json> items) {
        // The minute is padded to two digits, so 1 becomes 10:01:00. Rising minutes give the
        // messages distinct, ordered times.
        const QString at = QStringLiteral("2020-01-02T10:%1:00.000Z").arg(minute, 2, 10, QLatin1Char('0'));
        store().addMessage(conversationId, Json{{"content", ""},
                                                {"createdAt", at.toStdString()},
                                                {"senderAgentId", kAgent},
                                                {"messageType", "image"},
                                                {"media", Json(items)}});
    }

    std::unique_ptr<ConversationScreen> screen;
};

TEST_F(AttachmentScreens, TilesInTheThread) {
    server.media().put(QStringLiteral("pics/hills.png"), {picture(800, 536), "image/png"});
    server.media().put(QStringLiteral("pics/still.png"), {picture(400, 268), "image/png"});
    server.media().put(QStringLiteral("docs/Quarterly.report.pdf"),
                       {QByteArray("%PDF-1.4"), "application/pdf"});
    tandrell::testkit::ServedMedia gone{QByteArray("no")};
    // This document always answers 404, so its tile ends in the failed state.
    gone.status = 404;
    server.media().put(QStringLiteral("docs/missing.xlsx"), gone);
    const int id = conversation(QStringLiteral("Files"));
    attach(id, 1, {media("hills.png", "image", url("pics/hills.png"))});
    Json video = media("clip.webm", "video", url("clips/clip.webm"));
    video["thumbnailUrl"] = url("pics/still.png").toStdString();
    attach(id, 2, {video});
    attach(id, 3,
           {media("Quarterly.report.pdf", "document", url("docs/Quarterly.report.pdf")),
            media("missing.xlsx", "document", url("docs/missing.xlsx")), media("README", "document"),
            media("archive.7z", "other")});
    signIn();
    run(chat->activateConversations(true));
    ASSERT_TRUE(waitUntil([&] { return connected() && subscribed(id); }));
    open(id);
    // Counts the screens opened so far. The chat lives through all three passes, and each new
    // screen asks for the missing document once more, so the third pass expects exactly 3 requests
    // in total.
    std::size_t built = 0;
    for (const Scene& scene : kScenes) {
        ++built;
        std::unique_ptr<QWidget> root(shell::testkit::sceneRoot(
            scene,
            [&](QWidget* context) {
                screen = std::make_unique<ConversationScreen>(*chat, *cubit, nullptr, context);
                return screen.get();
            },
            {760, 900}));
        root->show();
        view.reset();
        ConversationView* shown = screen->view();
        ASSERT_TRUE(waitUntil([&] { return shown->thread()->threadModel().rowCount() >= 3; }));
        // Each new screen tries the failed document again once; its fetch ends before the picture.
        const auto fetched = [&] {
            if (server.requestsTo(MediaFiles::path(QStringLiteral("docs/missing.xlsx"))).size() != built)
                return false;
            // The message is recognised by its four attachments, the only one here with that many.
            // Entry 0 is the report, which must have a file by now; entry 1 is the missing sheet,
            // which must have stopped loading.
            for (const auto& message : chat->state().selectedConversationMessages)
                if (message.media && message.media->size() == 4)
                    return (*message.media)[0].downloadedFilePath.has_value() &&
                           !(*message.media)[1].isLoadingDownloadedFilePath;
            return false;
        };
        ASSERT_TRUE(waitUntil(fetched)) << "the documents fetched themselves";
        ASSERT_TRUE(waitUntil([&] {
            // The lookup includes the size. Both pictures share one shape, as 800 by 536 is
            // exactly twice 400 by 268, so the same size serves for both.
            return platform::ui::ImageLoader::instance().cached(QUrl(url("pics/hills.png")),
                                                                QSize(400, 268)) &&
                   platform::ui::ImageLoader::instance().cached(QUrl(url("pics/still.png")), QSize(400, 268));
        }));
        shell::testkit::settle();
        const QString path = shell::testkit::saveScreenshot(
            root.get(), QStringLiteral("chat_attachment_tiles_") + scene.suffix());
        EXPECT_FALSE(QImage(path).isNull());
        // Released at the end of each pass, before the root that shows it goes out of scope.
        screen.reset();
    }
}

TEST_F(AttachmentScreens, ThePreviews) {
    server.media().put(QStringLiteral("pics/hills.png"), {picture(1200, 800), "image/png"});
    // Declared outside the loop so that the folder, fetcher, loader and cache outlive every
    // preview using them. The later scenes can reuse what the first one fetched.
    QTemporaryDir folder;
    platform::ui::MediaFetcher fetcher(folder.path());
    platform::ui::ImageLoader loader(fetcher);
    VideoCache cache(fetcher, folder.path());
    for (const Scene& scene : kScenes) {
        // Only a way to reach the widget from outside the builder; it is valid as long as root is.
        ImagePreview* image = nullptr;
        std::unique_ptr<QWidget> root(shell::testkit::sceneRoot(scene, [&](QWidget* context) {
            // No downloads folder is set, since nothing is saved here.
            PreviewServices services;
            services.fetcher = &fetcher;
            image = new ImagePreview(url("pics/hills.png"), std::nullopt, services, context, &loader);
            return image;
        }));
        root->show();
        ASSERT_TRUE(waitUntil([&] { return image->loaded(); }));
        shell::testkit::settle();
        const QString imagePath = shell::testkit::saveScreenshot(
            root.get(), QStringLiteral("chat_image_preview_") + scene.suffix());
        expectBackArrowTowardsTheReadingStart(imagePath, root.get(), image->backButton(), scene);

        VideoPreview* video = nullptr;
        std::unique_ptr<QWidget> second(shell::testkit::sceneRoot(scene, [&](QWidget* context) {
            PreviewServices services;
            services.fetcher = &fetcher;
            // This clip is never put on the server, so the load fails and the picture shows the
            // error view.
            video = new VideoPreview(url("clips/none.webm"), std::nullopt, services, context, &cache);
            return video;
        }));
        second->show();
        ASSERT_TRUE(waitUntil([&] { return video->errorText().has_value(); }));
        shell::testkit::settle();
        const QString videoPath = shell::testkit::saveScreenshot(
            second.get(), QStringLiteral("chat_video_error_") + scene.suffix());
        expectBackArrowTowardsTheReadingStart(videoPath, second.get(), video->backButton(), scene);
    }
}

}  // namespace
}  // namespace tandrell::chat::screens::testkit
