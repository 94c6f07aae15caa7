/*
 * Checks the caption screen from its helper functions up to the whole dialog. The fixture shows a
 * router with a blank page, opens the screen from that page through a coroutine, and keeps the
 * outcome in `result` and `closed`. Tests drive the screen with clicks and keys, then poll
 * `closed` before they read `result`, which stays empty unless the files were sent. Screens are
 * opened one after another in some tests, so open() clears the earlier outcome first. The video
 * test encodes its own short clips with GStreamer.
 */
#include "chat/screens/composer/media_caption_screen.h"
#include "chat/screens/composer/caption_preview.h"
#include "chat/screens/composer/file_kind.h"
#include "chat/screens/composer/file_size_text.h"
#include "chat/screens/composer/round_icon_button.h"
#include "chat/screens/composer/thumbnail_strip.h"
#include "platform/async/lifetime.h"
#include "platform/async/spawn.h"
#include "platform/ui/router_view.h"
#include "shell/i18n/fallback_translations.h"
#include "testing/support/gst_pipeline.h"
#include "testing/support/wait_for.h"

#include <gtest/gtest.h>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFileInfo>
#include <QtCore/QPointer>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtMultimedia/QMediaPlayer>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>

namespace tandrell::chat::screens {
namespace {

using tandrell::testkit::waitUntil;

TEST(MediaCaptionScreenTest, SizesAreWrittenInTheCLocale) {
    // German writes a decimal comma, so a formatter that followed the default locale would give
    // "1,5 KB" and fail here.
    QLocale::setDefault(QLocale(QLocale::German));
    struct Case {
        std::int64_t bytes;
        const char* text;
    };
    // The unit is chosen from the byte count before rounding: 1048575 is one byte short of a
    // megabyte, so it stays in KB, and 1023.999 rounds to "1024.0 KB". MB is the largest unit in
    // the table, so 5 GiB reads "5120.0 MB". The LL suffix keeps that product from overflowing a
    // 32-bit int.
    const Case cases[] = {{0, "0 B"},
                          {1023, "1023 B"},
                          {1024, "1.0 KB"},
                          {1536, "1.5 KB"},
                          {1048575, "1024.0 KB"},
                          {1048576, "1.0 MB"},
                          {1572864, "1.5 MB"},
                          {5LL * 1024 * 1048576, "5120.0 MB"}};
    for (const Case& c : cases) {
        EXPECT_EQ(formatSize(c.bytes), QString::fromLatin1(c.text)) << c.bytes;
    }
    // The default locale belongs to the whole process, so it is set to C again before other tests
    // run.
    QLocale::setDefault(QLocale::c());
}

TEST(MediaCaptionScreenTest, KindsFollowTheExtension) {
    // The case of the extension does not matter, and a name without one counts as a document.
    const std::pair<const char*, FileKind> cases[] = {
        {"a.png", FileKind::image}, {"a.JPG", FileKind::image},    {"a.webm", FileKind::video},
        {"a.mp3", FileKind::audio}, {"a.pdf", FileKind::document}, {"README", FileKind::document},
    };
    for (const auto& [name, kind] : cases) {
        EXPECT_EQ(fileKindOf(QString::fromLatin1(name)), kind) << name;
    }
}

// The screen inside a router, as the conversation opens it.
class CaptionScreenFixture : public ::testing::Test {
protected:
    void SetUp() override {
        shell::FallbackTranslations::preload();
        platform::ui::RouteTable table;
        table.addRoute({QStringLiteral("/"), QString(), QString(), platform::ui::Transition::none,
                        [this](const platform::ui::RouteContext&) {
                            // The route builder is the only place that sets `page`, so runTask can
                            // open a screen only once the router has built this route.
                            return page = new QWidget;
                        }});
        router = std::make_unique<platform::ui::Router>(std::move(table),
                                                        std::make_shared<platform::ui::NavigatorKey>());
        // The view gets a plain pointer to the router. Members are destroyed in reverse order, so
        // declaring `router` before `view` keeps the router alive until the view is gone.
        view = std::make_unique<platform::ui::RouterView>(router.get());
        view->resize(700, 560);
        // Without a shown window, isVisible() would be false for each child and open() would find
        // no screen.
        view->show();
    }

    PickedFile file(const QString& name, const QByteArray& bytes = "data") {
        QFile out(folder.filePath(name));
        out.open(QIODevice::WriteOnly);
        out.write(bytes);
        // The local QFile flushes and closes when the function returns, so the bytes are on disk
        // before the caller uses the path. The default content "data" gives a size of 4.
        return PickedFile{out.fileName(), name, bytes.size(), std::nullopt};
    }
    PickedFile image(const QString& name, QColor color) {
        QImage picture(320, 200, QImage::Format_RGB32);
        picture.fill(color);
        const QString path = folder.filePath(name);
        picture.save(path);
        // The size is read back from disk because it depends on how the picture was encoded.
        return PickedFile{path, name, QFileInfo(path).size(), std::nullopt};
    }

    // Opens the screen; `result` is filled when it closes.
    MediaCaptionScreen* open(std::vector<PickedFile> files) {
        // Tests that open several screens in a loop would otherwise take the previous round's
        // outcome for the new one.
        closed = false;
        result.reset();
        run(std::move(files));
        MediaCaptionScreen* screen = nullptr;
        waitUntil([&] {
            for (MediaCaptionScreen* candidate : view->findChildren<MediaCaptionScreen*>()) {
                if (candidate->isVisible()) {
                    screen = candidate;  // an earlier one may still wait for its deletion, hidden
                }
            }
            return screen != nullptr;
        });
        // Null when no screen became visible in time, so a caller has to assert on it before use.
        return screen;
    }
    QCoro::Task<void> runTask(std::vector<PickedFile> files) {
        // The token is taken before the first suspension, because the fixture may be destroyed
        // while the screen is still open. After the await, no member may be touched until the
        // token has been asked.
        auto alive = lifetime.token();
        const auto outcome = co_await showMediaCaptionScreen(page, std::move(files));
        if (alive.gone("caption screen"))
            co_return;  // a test that ends with the screen open
        result = outcome;
        // Set after `result`, so a test that waits for `closed` can read the outcome at once.
        closed = true;
    }
    void run(std::vector<PickedFile> files) {
        // Returns without waiting for the screen to close; the task finishes later, from the event
        // loop.
        platform::async::spawn(runTask(std::move(files)), "caption test");
    }

    QTemporaryDir folder;
    std::unique_ptr<platform::ui::Router> router;
    std::unique_ptr<platform::ui::RouterView> view;
    QWidget* page = nullptr;
    bool closed = false;
    std::optional<MediaCaptionResult> result;
    platform::async::Lifetime lifetime;  // last: it ends first
};

TEST_F(CaptionScreenFixture, RemovingFilesKeepsTheShownPlaceOrClosesWithTheLast) {
    struct Case {
        const char* name;
        int files;
        int shown;
        int removed;
        int expectedShown;  // index into the original list; -1: closed without a result
        int expectedCount;
    };
    // With three files, removing 2 while 2 is shown moves the place to original file 1, titled "2
    // / 2". Removing 0 while 2 is shown keeps that file but shifts its index to 1, also "2 / 2".
    // Removing 0 while 0 is shown keeps index 0, which now holds original file 1, titled "1 / 2".
    const Case cases[] = {
        {"the shown last file: the new last shows", 3, 2, 2, 1, 2},
        {"a file before the shown one: the shown one stays", 3, 2, 0, 2, 2},
        {"a file after the shown one", 3, 0, 1, 0, 2},
        {"the shown first file: the next one shows", 3, 0, 0, 1, 2},
        {"the only file closes the screen", 1, 0, 0, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<PickedFile> files;
        for (int i = 0; i < c.files; ++i) {
            files.push_back(file(QStringLiteral("f%1.pdf").arg(i)));
        }
        MediaCaptionScreen* screen = open(files);
        ASSERT_NE(screen, nullptr);
        EXPECT_EQ(screen->thumbnails()->isVisible(), c.files > 1) << "no strip for one file";
        screen->select(c.shown);
        if (screen->thumbnails()->isVisible()) {
            QTest::mouseClick(screen->thumbnails()->removeButton(c.removed), Qt::LeftButton);
        } else {
            // A single file has no visible strip and so no remove button to click; the screen is
            // asked directly.
            screen->removeFile(c.removed);
        }
        if (c.expectedShown < 0) {
            ASSERT_TRUE(waitUntil([&] { return closed; }));
            EXPECT_FALSE(result.has_value());
            // The screen has closed by itself, so the checks below have nothing left to look at.
            continue;
        }
        EXPECT_EQ(static_cast<int>(screen->files().size()), c.expectedCount);
        // Compares with the original list, which the removal does not touch, so the check does not
        // depend on the screen's own index.
        EXPECT_EQ(screen->preview()->file(), files[static_cast<std::size_t>(c.expectedShown)]);
        EXPECT_EQ(screen->title(),
                  QStringLiteral("%1 / %2").arg(screen->currentIndex() + 1).arg(c.expectedCount));
        QTest::mouseClick(screen->closeButton(), Qt::LeftButton);
        EXPECT_FALSE(closed) << "it asks first";
        QTest::mouseClick(screen->discardButton(), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return closed; }));
        EXPECT_FALSE(result.has_value()) << "the close button gives no result";
    }
}

TEST_F(CaptionScreenFixture, SendingGivesTheFilesLeftAndTheTrimmedCaption) {
    // Only the ends are trimmed: the line feed inside "two\nlines" stays, and a caption of blanks
    // alone becomes empty, yet the files are still sent.
    const std::pair<QString, QString> captions[] = {
        {QString(), QString()},
        {QStringLiteral(" \n\t \n"), QString()},
        {QStringLiteral("  two\nlines \n"), QStringLiteral("two\nlines")},
    };
    for (const auto& [typed, expected] : captions) {
        const std::vector<PickedFile> files{file(QStringLiteral("a.pdf")),
                                            image(QStringLiteral("b.png"), Qt::red)};
        MediaCaptionScreen* screen = open(files);
        ASSERT_NE(screen, nullptr);
        EXPECT_EQ(screen->title(), QStringLiteral("1 / 2"));
        EXPECT_EQ(screen->captionField()->placeholderText(), QStringLiteral("Add a caption..."));
        screen->captionField()->setPlainText(typed);
        QTest::mouseClick(screen->sendButton(), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return closed; }));
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(result->files, files);
        EXPECT_EQ(result->caption, expected);
    }
}

// The stronger border moves from the old shown tile to the new one over its duration; the tiles stay.
TEST_F(CaptionScreenFixture, TheShownBorderMovesBetweenTilesOverItsDuration) {
    MediaCaptionScreen* screen =
        open({file(QStringLiteral("a.pdf")), file(QStringLiteral("b.pdf")), file(QStringLiteral("c.pdf"))});
    ASSERT_NE(screen, nullptr);
    ThumbnailStrip& strip = *screen->thumbnails();
    EXPECT_EQ(strip.emphasis(0), 1.0);
    EXPECT_EQ(strip.emphasis(1), 0.0);
    // Kept to compare by address later: rebuilding the strip on selection would give another tile.
    QWidget* const second = strip.tile(1);
    QElapsedTimer clock;
    // Started before the click, so the measured time includes the whole movement and cannot come
    // out shorter than it.
    clock.start();
    QTest::mouseClick(second, Qt::LeftButton);
    EXPECT_EQ(screen->currentIndex(), 1);
    EXPECT_EQ(strip.tile(1), second) << "a new shown file keeps the tiles";
    EXPECT_LT(strip.emphasis(1), 1.0) << "not at once";
    EXPECT_GT(strip.emphasis(0), 0.0);
    // Both ends must arrive exactly at 1.0 and 0.0, as the comparison allows no rounding error.
    ASSERT_TRUE(waitUntil([&] { return strip.emphasis(1) == 1.0 && strip.emphasis(0) == 0.0; }));
    // The 20 ms leave room for coarse timers.
    EXPECT_GE(clock.elapsed(), ThumbnailStrip::kBorderDuration.count() - 20);
    EXPECT_EQ(strip.emphasis(2), 0.0);
    // Removing a file lays the strip out anew, the shown tile at its full border.
    QTest::mouseClick(strip.removeButton(0), Qt::LeftButton);
    EXPECT_EQ(strip.tileCount(), 2);
    // b.pdf was shown at index 1 and moves to 0 once a.pdf is gone. The value is read without
    // waiting, so the border must be complete straight after the new layout.
    EXPECT_EQ(strip.emphasis(screen->currentIndex()), 1.0);
    QTest::mouseClick(screen->closeButton(), Qt::LeftButton);
    QTest::mouseClick(screen->discardButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return closed; }));
}

TEST_F(CaptionScreenFixture, PreviewsByKind) {
    const PickedFile document = file(QStringLiteral("Report.PDF"), QByteArray(1536, 'x'));
    const PickedFile bare = file(QStringLiteral("NOTES"), QByteArray(10, 'x'));
    // The extension makes it an image by kind while the content cannot be decoded, which is how
    // the broken picture state is reached.
    const PickedFile broken = file(QStringLiteral("broken.png"), "not a picture");
    const PickedFile picture = image(QStringLiteral("picture.png"), Qt::blue);
    MediaCaptionScreen* screen = open({document, bare, broken, picture});
    ASSERT_NE(screen, nullptr);
    // The first file is shown on opening, so no select() is needed. Its 1536 bytes are 1.5 times
    // 1024.
    auto* badge = screen->preview()->findChild<QLabel*>(QStringLiteral("extensionBadge"));
    ASSERT_NE(badge, nullptr);
    EXPECT_EQ(badge->text(), QStringLiteral("PDF"));
    EXPECT_EQ(screen->preview()->findChild<QLabel*>(QStringLiteral("fileSize"))->text(),
              QStringLiteral("1.5 KB"));
    screen->select(1);
    EXPECT_EQ(screen->preview()->kind(), FileKind::document);
    // findChild also finds hidden children, so the badge of the earlier file has to be gone from
    // the preview, not just hidden.
    EXPECT_EQ(screen->preview()->findChild<QLabel*>(QStringLiteral("extensionBadge")), nullptr)
        << "no extension, no badge";
    screen->select(2);
    EXPECT_TRUE(screen->preview()->imageBroken());
    EXPECT_NE(screen->preview()->findChild<QLabel*>(QStringLiteral("brokenImage")), nullptr);
    screen->select(3);
    EXPECT_FALSE(screen->preview()->imageBroken());
    EXPECT_EQ(screen->title(), QStringLiteral("4 / 4"));
    // The key goes to the caption field, where the user would be typing, and must still reach the
    // screen.
    QTest::keyClick(screen->captionField(), Qt::Key_Escape);
    ASSERT_TRUE(screen->discardPrompt()->isVisible()) << "Escape asks first";
    QTest::mouseClick(screen->discardButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return closed; }));
    EXPECT_FALSE(result.has_value());
}

TEST(CaptionPreviewTest, ImagesAreDecodedUprightAndBounded) {
    QTemporaryDir folder;
    QImage big(3000, 1000, QImage::Format_RGB32);
    big.fill(Qt::green);
    const QString path = folder.filePath(QStringLiteral("big.jpg"));
    ASSERT_TRUE(big.save(path));
    // Scaling keeps the proportions: 3000 by 1000 fits into 600 by 600 at a factor of 0.2, which
    // gives 600 by 200.
    const QImage decoded = decodePreviewImage(path, QSize(600, 600));
    EXPECT_EQ(decoded.size(), QSize(600, 200));
}

// Encodes 15 frames at 15 per second, a one-second VP8 clip in WebM, and returns its path. An
// empty string means failure: the pipeline reported something, or the file is missing or empty.
// Callers assert on that before they use the clip.
QString makeWebm(const QString& path, const char* pattern) {
    const QString pipeline = QStringLiteral(
                                 "videotestsrc num-buffers=15 pattern=%1 ! video/x-raw,width=160,height=90,"
                                 "framerate=15/1 ! vp8enc ! webmmux ! filesink location=%2")
                                 .arg(QLatin1String(pattern), path);
    return tandrell::testkit::runGstPipeline(pipeline, std::chrono::seconds(60)).isEmpty() &&
                   QFileInfo(path).size() > 0
               ? path
               : QString();
}

TEST_F(CaptionScreenFixture, SwitchingVideosReleasesTheFirstPlayer) {
    const QString first = makeWebm(folder.filePath(QStringLiteral("one.webm")), "ball");
    const QString second = makeWebm(folder.filePath(QStringLiteral("two.webm")), "smpte");
    ASSERT_FALSE(first.isEmpty());
    ASSERT_FALSE(second.isEmpty());
    MediaCaptionScreen* screen =
        open({PickedFile{first, QStringLiteral("one.webm"), QFileInfo(first).size(), {}},
              PickedFile{second, QStringLiteral("two.webm"), QFileInfo(second).size(), {}}});
    ASSERT_NE(screen, nullptr);
    // A QPointer turns null when its object is destroyed, which lets the test look at the player
    // after the switch without touching freed memory.
    QPointer<QMediaPlayer> player = screen->preview()->player();
    ASSERT_TRUE(player);
    ASSERT_TRUE(waitUntil([&] { return screen->preview()->videoReady(); }));
    // The clip lasts only a second and may be over before the first poll, so having reached the
    // end also counts as having played.
    ASSERT_TRUE(waitUntil(
        [&] { return player->position() > 0 || player->mediaStatus() == QMediaPlayer::EndOfMedia; }));
    screen->select(1);
    // Checked with no wait after select(), so the player must be destroyed during that call and
    // not by a deferred deletion.
    EXPECT_TRUE(player.isNull()) << "the first player is released";
    QMediaPlayer* next = screen->preview()->player();
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->source(), QUrl::fromLocalFile(second));
    ASSERT_TRUE(waitUntil([&] { return screen->preview()->videoReady(); }));
    ASSERT_TRUE(waitUntil([&] { return next->mediaStatus() == QMediaPlayer::EndOfMedia; }));
    // A looping player would still be playing at this point.
    EXPECT_EQ(next->playbackState(), QMediaPlayer::StoppedState) << "it plays once";
}

}  // namespace
}  // namespace tandrell::chat::screens
