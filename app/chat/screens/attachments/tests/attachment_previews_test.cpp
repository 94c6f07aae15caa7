/*
 * Runs the picture and video previews against a local HTTP server and checks what they show, what
 * they request and what they write to disk. Each test puts media on the server, opens a preview
 * with a fetcher and downloads folder of its own, and waits on signals or polled state, since
 * loading and saving are asynchronous. Saves go through the real button and are judged by the
 * notice and by the bytes in the folder. The video tests add a generated clip and a cache shared
 * by the previews of one test, which lets them count requests to tell a cached copy from a new
 * fetch.
 */
#include "chat/screens/attachments/image_preview.h"
#include "chat/screens/attachments/video_cache.h"
#include "chat/screens/attachments/video_preview.h"

#include "chat/screens/attachments/tests/trickling_server.h"
#include "chat/screens/composer/file_size_text.h"

#include "chat/screens/voice/media_request.h"
#include "platform/ui/image_loader.h"
#include "platform/ui/media_fetcher.h"
#include "platform/ui/zoom_pan_view.h"
#include "shell/i18n/fallback_translations.h"
#include "shell/widgets/tests/screenshot_support.h"
#include "testing/api_server/api_server.h"
#include "testing/support/gst_pipeline.h"
#include "testing/support/wait_for.h"

#include <QtCore/QBuffer>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtMultimedia/QMediaPlayer>
#include <QtTest/QSignalSpy>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QLabel>
#include <QtWidgets/QSlider>
#include <QtWidgets/QToolButton>

#include <gtest/gtest.h>

namespace tandrell::chat::screens {
namespace {

namespace tt = tandrell::testkit;
using tt::MediaFiles;

// PNG is lossless, so a decoded pixel can be compared with the exact fill colour, and the small 64
// by 48 size is easily told from the widget's own size.
QByteArray png(QColor colour) {
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A short VP8 clip made by GStreamer, read back as bytes.
QByteArray webm(const QString& folder) {
    const QString path = QDir(folder).filePath(QStringLiteral("made.webm"));
    // 30 frames at 15 per second give a clip of two seconds, long enough to be still playing when
    // a test pauses it.
    const QString pipeline =
        QStringLiteral(
            "videotestsrc num-buffers=30 ! video/x-raw,width=160,height=90,framerate=15/1"
            " ! vp8enc ! webmmux ! filesink location=%1")
            .arg(path);
    // The runner answers with text when something went wrong, so an empty answer is the success
    // case. A failure gives empty bytes, which VideoFixture::SetUp turns into a test failure.
    if (!tt::runGstPipeline(pipeline, tt::kWaitDeadline).isEmpty())
        return {};
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray contentOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Members are built in declaration order and destroyed in reverse: the fetcher needs the path of
// folder, and the loader needs the fetcher. Moving them around would hand out something not yet
// constructed. A new fixture is made for each test, so no cached or saved file carries over.
class PreviewFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite() { shell::FallbackTranslations::preload(); }
    void SetUp() override { ASSERT_NE(server.start(), 0); }
    QString url(const char* path) const {
        return server.baseUrl() + MediaFiles::path(QString::fromLatin1(path));
    }
    PreviewServices services() {
        PreviewServices s;
        s.fetcher = &fetcher;
        s.downloads = downloads.path();
        return s;
    }
    // Hidden files are listed too, so a leftover with a dot name would also be counted.
    QStringList saved() const { return QDir(downloads.path()).entryList(QDir::Files | QDir::Hidden); }
    std::vector<tt::RecordedRequest> requestsFor(const char* path) const {
        return server.requestsTo(MediaFiles::path(QString::fromLatin1(path)));
    }
    // Saves through the preview's own button and gives the notice it showed.
    template <class Preview>
    QString saveWith(Preview& preview) {
        // Both spies are attached before the click, because a save that fails early, as with an
        // unusable folder, may finish before control returns here.
        QSignalSpy notices(&preview, &PreviewFrame::noticeShown);
        QSignalSpy finished(&preview, &Preview::saveFinished);
        preview.saveButton()->click();
        EXPECT_TRUE(tt::waitUntil([&] { return finished.count() == 1; }));
        // The frame shows its notice before it emits saveFinished, so the last recorded one
        // belongs to this save.
        return notices.isEmpty() ? QString() : notices.back().at(0).toString();
    }

    tt::ApiServer server;
    QTemporaryDir folder, downloads;
    platform::ui::MediaFetcher fetcher{folder.path()};
    platform::ui::ImageLoader loader{fetcher};
};

TEST_F(PreviewFixture, APictureOpensFittedAndSavesUnderItsOwnExtension) {
    const QByteArray bytes = png(Qt::darkCyan);
    // The address has no extension, so the .png expected below cannot come from the URL.
    server.media().put(QStringLiteral("pics/cat"), {bytes, "image/png"});
    ImagePreview preview(url("pics/cat"), std::nullopt, services(), nullptr, &loader);
    preview.resize(800, 600);
    QSignalSpy loaded(&preview, &ImagePreview::loadFinished);
    preview.show();
    // The deadline counts seconds while the spy waits in milliseconds, hence the factor of 1000.
    ASSERT_TRUE(loaded.wait(int(tt::kWaitDeadline.count() * 1000)));
    EXPECT_TRUE(preview.loaded());
    EXPECT_EQ(preview.zoom()->image().size(), QSize(64, 48));
    EXPECT_TRUE(preview.zoom()->isFitted());

    const QString first = saveWith(preview);
    const QString second = saveWith(preview);
    ASSERT_EQ(saved().size(), 2) << "a second save never replaces the first";
    for (const QString& name : saved()) {
        EXPECT_TRUE(name.endsWith(QStringLiteral(".png"))) << name.toStdString();
        EXPECT_EQ(contentOf(QDir(downloads.path()).filePath(name)), bytes);
    }
    EXPECT_TRUE(first.startsWith(QStringLiteral("Downloaded to ") + downloads.path())) << first.toStdString();
    // The notice contains the path, so two different files must give two different texts.
    EXPECT_NE(first, second);
    for (const auto& request : requestsFor("pics/cat"))
        EXPECT_FALSE(request.authorization()) << "no session header";
}

TEST_F(PreviewFixture, PictureSaveFailuresAreToldAndLocalPicturesHaveNoSave) {
    tt::ServedMedia missing{QByteArray("gone")};
    missing.status = 404;
    server.media().put(QStringLiteral("pics/gone.png"), missing);
    server.media().put(QStringLiteral("pics/cat.png"), {png(Qt::red), "image/png"});
    // Each case fails at a different stage: the 404 inside the transfer, the unusable folder
    // before saveInto is even called.
    struct Case {
        const char* path;
        bool noDownloadsFolder;
        const char* notice;
    };
    const Case cases[] = {{"pics/gone.png", false, "Download failed"},
                          {"pics/cat.png", true, "Storage permission denied"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        PreviewServices s = services();
        if (c.noDownloadsFolder) {
            // A plain file stands where a parent directory is needed, so "plain/Downloads" can be
            // neither found nor created, whatever rights the user running the test has.
            QFile plain(folder.filePath(QStringLiteral("plain")));
            ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
            s.downloads = plain.fileName() + QStringLiteral("/Downloads");
        }
        ImagePreview preview(url(c.path), std::nullopt, s, nullptr, &loader);
        EXPECT_EQ(saveWith(preview), QString::fromLatin1(c.notice));
    }
    EXPECT_TRUE(saved().isEmpty());

    const QString local = folder.filePath(QStringLiteral("mine.png"));
    QFile file(local);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(png(Qt::yellow));
    file.close();
    // An empty address with a local path: there is nothing to download, so the frame is built
    // without the save control.
    ImagePreview mine(QString(), local, services(), nullptr, &loader);
    EXPECT_EQ(mine.saveButton(), nullptr);
    // Decoded off the UI thread like every other picture.
    EXPECT_TRUE(tt::waitUntil([&] { return mine.loaded(); }));
    EXPECT_EQ(mine.zoom()->image().pixelColor(1, 1), QColor(Qt::yellow));
}

// Adds a playable clip and a video cache to the base fixture. The cache is a member and not part
// of a preview, so a second preview in the same test finds what the first one stored.
class VideoFixture : public PreviewFixture {
protected:
    void SetUp() override {
        PreviewFixture::SetUp();
        clip = webm(folder.path());
        ASSERT_FALSE(clip.isEmpty()) << "GStreamer made no clip";
    }
    // Opens a preview and waits for its load to end.
    std::unique_ptr<VideoPreview> preview(const char* path) {
        auto shown = std::make_unique<VideoPreview>(url(path), std::nullopt, services(), nullptr, &cache);
        shown->resize(640, 480);
        shown->show();
        waitLoaded(*shown);
        return shown;
    }
    void waitLoaded(VideoPreview& shown) {
        // Loading also ends on failure, so callers still have to look at errorText().
        EXPECT_TRUE(tt::waitUntil([&] { return !shown.isLoading(); }));
    }

    QByteArray clip;
    VideoCache cache{fetcher, folder.path()};
};

// While the video comes, the spinner tells how much has arrived of how much; the rest arriving, it plays.
TEST_F(VideoFixture, ShowsHowMuchHasArrivedWhileItFetches) {
    // The server sends this many bytes and holds the rest back until release(), which freezes the
    // progress at a known value. For a clip of 9000 bytes the text would pair the formatted sizes
    // of 4500 and 9000.
    const qsizetype half = clip.size() / 2;
    testkit::TricklingServer slow(clip, half, "video/webm");
    VideoPreview shown(slow.url(QStringLiteral("clips/slow.webm")), std::nullopt, services(), nullptr,
                       &cache);
    shown.resize(640, 480);
    shown.show();
    const QString told = formatSize(half) + QStringLiteral(" / ") + formatSize(clip.size());
    EXPECT_TRUE(tt::waitUntil([&] { return shown.progressText() == told; }))
        << shown.progressText().toStdString();
    EXPECT_TRUE(shown.isLoading());
    const auto* label = shown.findChild<QLabel*>(QStringLiteral("progress"));
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(label->isVisible());
    slow.release();
    waitLoaded(shown);
    EXPECT_EQ(shown.errorText(), std::nullopt);
    // A single GET shows that the second half arrived over the request already open, without a
    // restart.
    EXPECT_EQ(slow.gets(), 1);
}

TEST_F(VideoFixture, AVideoPlaysIntoThePaintedSinkWithOurControlsAndSaves) {
    // Again no extension in the address; the cached and the saved file both have to end in .webm
    // all the same.
    server.media().put(QStringLiteral("clips/a"), {clip, "video/webm"});
    auto shown = preview("clips/a");
    ASSERT_EQ(shown->errorText(), std::nullopt);
    ASSERT_NE(shown->player(), nullptr);
    ASSERT_TRUE(tt::waitUntil([&] { return !shown->surface()->frame().isNull(); })) << "a frame is painted";
    EXPECT_TRUE(shown->cachedFilePath()->endsWith(QStringLiteral(".webm")));
    ASSERT_TRUE(tt::waitUntil([&] { return shown->player()->duration() > 0; }));
    EXPECT_TRUE(tt::waitUntil([&] { return shown->slider()->isEnabled(); }));
    // A copy taken at this point. The later counts ask the server again, so they would notice any
    // request made by the save or by the second preview.
    const auto requests = requestsFor("clips/a");
    ASSERT_EQ(requests.size(), 2u) << "one HEAD, one GET";
    EXPECT_EQ(requests[0].method, QByteArray("HEAD"));
    for (const auto& request : requests)
        EXPECT_EQ(request.header("User-Agent"), std::optional<QByteArray>(kMediaUserAgent));

    shell::testkit::saveScreenshot(shown.get(), QStringLiteral("chat_video_preview"));
    // The video starts by itself once loaded, so the first toggle pauses it.
    shown->togglePlayback();  // pause
    EXPECT_TRUE(
        tt::waitUntil([&] { return shown->player()->playbackState() != QMediaPlayer::PlayingState; }));
    const QString notice = saveWith(*shown);
    ASSERT_EQ(saved().size(), 1);
    EXPECT_TRUE(saved().front().endsWith(QStringLiteral(".webm")));
    EXPECT_EQ(contentOf(QDir(downloads.path()).filePath(saved().front())), clip);
    EXPECT_TRUE(notice.startsWith(QStringLiteral("Downloaded to ")));
    EXPECT_EQ(requestsFor("clips/a").size(), 2u) << "the save copies the cached file";

    // A second preview plays the cached copy without asking the server.
    auto again = preview("clips/a");
    EXPECT_EQ(again->errorText(), std::nullopt);
    EXPECT_EQ(requestsFor("clips/a").size(), 2u);
}

// Covers three ways to fail: an error status, a connection dropped without an answer, and a
// successful answer whose body is no video. The last one downloads completely and is found out
// only on playing, so its file has to be removed from the cache afterwards.
TEST_F(VideoFixture, FailedLoadsShowTheErrorAndRetryFetchesAgain) {
    struct Case {
        const char* path;
        tt::ServedMedia served;
        bool cutOff;  // the connection closes before an answer
    };
    tt::ServedMedia down{QByteArray("busy")};
    down.status = 503;
    const Case cases[] = {{"clips/down", down, false},
                          {"clips/cut", {clip, "video/webm"}, true},
                          {"clips/page", {QByteArray("<html>not a video</html>"), "video/webm"}, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        server.media().put(QString::fromLatin1(c.path), c.served);
        if (c.cutOff) {
            tt::ScriptedFailure cut;
            cut.drop = true;
            cut.times = -1;  // every try of the HEAD and the GET
            server.script(MediaFiles::path(QString::fromLatin1(c.path)), cut);
        }
        auto shown = preview(c.path);
        EXPECT_EQ(shown->errorText(), QStringLiteral("Could not load video."));
        EXPECT_EQ(shown->player(), nullptr);
        EXPECT_EQ(static_cast<QAbstractButton*>(shown->retryButton())->text(), QStringLiteral("Retry"));
        // The trailing star matches the entry with whatever extension or suffix it was given, as
        // the key alone does not tell the file name.
        const QString entries = QStringLiteral("video_cache_") + mediaCacheKey(url(c.path)) + u'*';
        EXPECT_TRUE(QDir(folder.path()).entryList({entries}, QDir::Files).isEmpty())
            << "nothing unplayable stays in the cache";

        // The server recovers at the same address, so the retry runs with the same cache key as
        // the failed load.
        server.clearScripts();
        server.media().put(QString::fromLatin1(c.path), {clip, "video/webm"});
        static_cast<QAbstractButton*>(shown->retryButton())->click();
        // Loading has to be on again straight after the click; otherwise waitLoaded would return
        // at once on the old, failed state.
        EXPECT_TRUE(shown->isLoading());
        waitLoaded(*shown);
        EXPECT_EQ(shown->errorText(), std::nullopt);
        EXPECT_NE(shown->player(), nullptr);
    }
}

}  // namespace
}  // namespace tandrell::chat::screens
