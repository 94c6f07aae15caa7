/*
 * Shows one video full screen on three stacked pages: waiting, error and player. load() runs the
 * whole path: fileToPlay() gives a local path or waits for the cache's download, open() builds a
 * player, sink and audio output around it and waits for the media to load, and the outcome picks
 * the page. Frames from the sink become pictures that a plain widget paints. The controls read the
 * player's state, except while a reload is pending, when reloadPosition_ and reloadPlays_ stand in
 * for it. load() and saveInto() check a lifetime token after their waits, since the widget may be
 * destroyed meanwhile.
 */
#include "chat/screens/attachments/video_preview.h"

#include "chat/screens/attachments/media_downloads.h"
#include "chat/screens/attachments/video_cache.h"
#include "chat/screens/composer/file_size_text.h"
#include "chat/screens/voice/voice_waveform.h"
#include "platform/async/completion.h"
#include "platform/async/spawn.h"
#include "platform/async/time_limit.h"
#include "platform/media/player_load_guard.h"
#include "platform/ui/circular_spinner.h"
#include "platform/ui/media_fetcher.h"
#include "platform/ui/svg_icon.h"

#include <QtCore/QDebug>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QPointer>
#include <QtGui/QPainter>
#include <QtMultimedia/QAudioOutput>
#include <QtMultimedia/QMediaPlayer>
#include <QtMultimedia/QVideoFrame>
#include <QtMultimedia/QVideoFrameFormat>
#include <QtMultimedia/QVideoSink>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSlider>
#include <QtWidgets/QStackedLayout>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace tandrell::chat::screens {
namespace {

using namespace std::chrono_literals;

const QString kCouldNotLoad = QStringLiteral("Could not load video.");
constexpr int kControlIcon = 28;

// The colour sums can leave the byte range, and a bare cast would wrap. Luma 255 with neutral
// chroma gives (298 * 239 + 128) >> 8 = 278, which would become 22 instead of 255.
uchar clamped(int value) {
    return uchar(std::clamp(value, 0, 255));
}

// A frame as a picture, converted here on the processor. QVideoFrame::toImage sets up a GPU renderer on its
// first call, which holds the UI thread long enough on a cold machine that the player's video sink, waiting
// for that thread, fails the stream ("Internal data stream error"). Formats not handled here still go
// through toImage.
QImage frameImage(QVideoFrame frame) {
    const auto format = frame.pixelFormat();
    // A format with a direct QImage counterpart needs no conversion, only a copy of its rows. A
    // frame that cannot be mapped gives a null picture, which the surface paints as plain black.
    if (const auto direct = QVideoFrameFormat::imageFormatFromPixelFormat(format);
        direct != QImage::Format_Invalid) {
        if (!frame.map(QVideoFrame::ReadOnly))
            return {};
        // QImage only wraps the mapped memory here, so copy() must run before unmap(), after which
        // those bytes may no longer be read.
        QImage image =
            QImage(frame.bits(0), frame.width(), frame.height(), frame.bytesPerLine(0), direct).copy();
        frame.unmap();
        return image;
    }
    // Planar formats keep the two chroma channels in planes 1 and 2; semi-planar ones interleave
    // them as byte pairs in plane 1.
    const bool planar =
        format == QVideoFrameFormat::Format_YUV420P || format == QVideoFrameFormat::Format_YV12;
    const bool semiPlanar =
        format == QVideoFrameFormat::Format_NV12 || format == QVideoFrameFormat::Format_NV21;
    if (!planar && !semiPlanar)
        return frame.toImage();
    if (!frame.map(QVideoFrame::ReadOnly))
        return {};
    const int width = frame.width();
    const int height = frame.height();
    QImage image(width, height, QImage::Format_RGB32);
    const uchar* luma = frame.bits(0);
    const uchar* first = frame.bits(1);
    const uchar* second = planar ? frame.bits(2) : nullptr;
    // YV12 and NV21 store V ahead of U, so the two values are exchanged after reading.
    const bool swapped = format == QVideoFrameFormat::Format_YV12 || format == QVideoFrameFormat::Format_NV21;
    for (int y = 0; y < height; ++y) {
        const uchar* lumaRow = luma + y * frame.bytesPerLine(0);
        // Chroma has half the height and width: rows 0 and 1 share chroma row 0, rows 2 and 3
        // share row 1. Each plane has its own stride, which may exceed the visible width.
        const uchar* firstRow = first + (y / 2) * frame.bytesPerLine(1);
        const uchar* secondRow = planar ? second + (y / 2) * frame.bytesPerLine(2) : nullptr;
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            int u = 0;
            int v = 0;
            if (planar) {
                u = firstRow[x / 2];
                v = secondRow[x / 2];
            } else {
                // Rounds x down to an even number to find the start of its pair: x = 4 and x = 5
                // both read bytes 4 and 5.
                u = firstRow[(x / 2) * 2];
                v = firstRow[(x / 2) * 2 + 1];
            }
            if (swapped)
                std::swap(u, v);
            // BT.601, limited range, in 8.8 fixed point.
            const int c = 298 * (lumaRow[x] - 16);
            const int d = u - 128;
            const int e = v - 128;
            // Adding 128 before the shift by 8 rounds to the nearest value. With neutral chroma
            // (128), luma 16 gives 0, and luma 235 gives (298 * 219 + 128) >> 8 = 255.
            out[x] = qRgb(clamped((c + 409 * e + 128) >> 8), clamped((c - 100 * d - 208 * e + 128) >> 8),
                          clamped((c + 516 * d + 128) >> 8));
        }
    }
    frame.unmap();
    return image;
}

}  // namespace

VideoSurface::VideoSurface(QWidget* parent) : QWidget(parent) {
    // Qt then skips erasing the background, so paintEvent() must cover the whole widget itself;
    // its black fill does that.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void VideoSurface::setFrame(QImage frame) {
    frame_ = std::move(frame);
    // Only schedules a repaint, so when several frames arrive before the next paint, just the last
    // is drawn.
    update();
}

void VideoSurface::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (frame_.isNull())
        return;
    // The largest size of the same shape that fits, then centred: a 1920x1080 frame in a 1000x1000
    // widget becomes 1000x562, starting at y = 219.
    const QSize shown = frame_.size().scaled(size(), Qt::KeepAspectRatio);
    const QRect box(QPoint((width() - shown.width()) / 2, (height() - shown.height()) / 2), shown);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(box, frame_);
}

// An empty local path counts as none. The base class is built before localPath_ is moved from the
// parameter, so its argument can still read the parameter. A cache passed in is not owned and must
// outlive the preview; without one the preview makes its own.
VideoPreview::VideoPreview(QString url, std::optional<QString> localPath, PreviewServices services,
                           QWidget* parent, VideoCache* cache)
    : PreviewFrame(std::move(services), !localPath || localPath->isEmpty(), parent),
      url_(std::move(url)),
      localPath_(std::move(localPath)),
      cache_(cache) {
    if (localPath_ && localPath_->isEmpty())
        localPath_.reset();
    if (!cache_) {
        ownCache_ = std::make_unique<VideoCache>(fetcher());
        cache_ = ownCache_.get();
    }
    auto* body = new QWidget(this);
    pages_ = new QStackedLayout(body);
    auto* waiting = new QWidget(body);
    auto* centre = new QVBoxLayout(waiting);
    centre->addStretch(1);
    spinner_ = new platform::ui::CircularSpinner(Qt::white, 4.0, 36, waiting);
    centre->addWidget(spinner_, 0, Qt::AlignCenter);
    progress_ = new QLabel(waiting);
    progress_->setObjectName(QStringLiteral("progress"));
    progress_->setStyleSheet(QStringLiteral("color: white; font-size: 13px;"));
    centre->addWidget(progress_, 0, Qt::AlignCenter);
    centre->addStretch(1);
    // The order of the addWidget calls fixes the page numbers showState() uses: 0 waiting, 1
    // error, 2 player.
    pages_->addWidget(waiting);
    error_ = buildError();
    pages_->addWidget(error_);
    playerPage_ = buildPlayer();
    pages_->addWidget(playerPage_);
    setContent(body);
    // Comes last because a QCoro task runs at once up to its first real wait, so load() already
    // touches the pages, the progress label and the controls.
    platform::async::spawn(load(), "video preview");
}

VideoPreview::~VideoPreview() {
    // The child widgets still exist here, as QWidget deletes them later, so the surface can be
    // blanked and no player signal reaches a half-destroyed preview.
    releasePlayer();
}

QWidget* VideoPreview::buildError() {
    auto* page = new QWidget(this);
    auto* column = new QVBoxLayout(page);
    column->addStretch(1);
    auto* icon = new QLabel(page);
    icon->setPixmap(platform::ui::SvgIcon::pixmap(QStringLiteral(":/icons/filled_error.svg"), Qt::white, 48,
                                                  devicePixelRatioF()));
    column->addWidget(icon, 0, Qt::AlignCenter);
    auto* text = new QLabel(kCouldNotLoad, page);
    text->setObjectName(QStringLiteral("errorText"));
    text->setStyleSheet(QStringLiteral("color: white; font-size: 15px;"));
    column->addWidget(text, 0, Qt::AlignCenter);
    auto* retry = new QPushButton(page);
    retry->setObjectName(QStringLiteral("retry"));
    retry->setFlat(true);
    retry->setIcon(platform::ui::SvgIcon::icon(QStringLiteral(":/icons/filled_refresh.svg"), Qt::white, 20));
    retry->setText(t(QStringLiteral("retry")));
    retry->setStyleSheet(
        QStringLiteral("QPushButton { color: white; border: none; padding: 8px 12px; }"
                       "QPushButton:hover { background: rgba(255,255,255,40);"
                       " border-radius: 6px; }"));
    // load() switches to the waiting page straight away, which hides this button while the new
    // attempt runs.
    connect(retry, &QPushButton::clicked, this, [this] { platform::async::spawn(load(), "video retry"); });
    retry_ = retry;
    column->addWidget(retry, 0, Qt::AlignCenter);
    column->addStretch(1);
    return page;
}

QWidget* VideoPreview::buildPlayer() {
    auto* page = new QWidget(this);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    surface_ = new VideoSurface(page);
    column->addWidget(surface_, 1);
    auto* bar = new QWidget(page);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 6, 12, 10);
    auto* play = new QToolButton(bar);
    play->setObjectName(QStringLiteral("playPause"));
    play->setAutoRaise(true);
    play->setIconSize(QSize(kControlIcon, kControlIcon));
    play->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    connect(play, &QToolButton::clicked, this, &VideoPreview::togglePlayback);
    play_ = play;
    row->addWidget(play);
    slider_ = new QSlider(Qt::Horizontal, bar);
    // An empty range and a disabled slider until updateControls() learns a duration above zero.
    slider_->setRange(0, 0);
    slider_->setEnabled(false);
    // While the handle is held, updateControls() leaves the slider alone; otherwise each position
    // change would pull it from under the pointer. The seek happens once, on release.
    connect(slider_, &QSlider::sliderPressed, this, [this] { dragging_ = true; });
    connect(slider_, &QSlider::sliderReleased, this, [this] {
        dragging_ = false;
        seek(slider_->value());
    });
    row->addWidget(slider_, 1);
    time_ = new QLabel(bar);
    time_->setStyleSheet(QStringLiteral("color: white; font-size: 13px;"));
    row->addWidget(time_);
    column->addWidget(bar);
    // Needs play_, slider_ and time_ to be set. With no player yet it shows the play icon and zero
    // times.
    updateControls();
    return page;
}

QString VideoPreview::timeText() const {
    const auto position = std::chrono::milliseconds(player_ ? player_->position() : 0);
    const auto duration = std::chrono::milliseconds(player_ ? player_->duration() : 0);
    return formatMinutesSeconds(position) + QStringLiteral(" / ") + formatMinutesSeconds(duration);
}

void VideoPreview::updateControls() {
    // During a reload the player passes through a stopped state, so the icon follows what is
    // wanted afterwards rather than what the player reports.
    const bool playing =
        reloadPosition_ ? reloadPlays_ : player_ && player_->playbackState() == QMediaPlayer::PlayingState;
    static_cast<QToolButton*>(play_)->setIcon(
        platform::ui::SvgIcon::icon(playing ? QStringLiteral(":/icons/filled_pause.svg")
                                            : QStringLiteral(":/icons/filled_play_arrow.svg"),
                                    Qt::white, kControlIcon));
    const qint64 duration = player_ ? player_->duration() : 0;
    slider_->setEnabled(duration > 0);
    // The slider counts milliseconds in an int, which reaches about 24.8 days.
    slider_->setRange(0, int(duration));
    // During a reload the handle stays at the target position instead of jumping to zero with the
    // emptied player.
    if (!dragging_)
        slider_->setValue(int(reloadPosition_ ? *reloadPosition_ : player_ ? player_->position() : 0));
    time_->setText(timeText());
}

void VideoPreview::togglePlayback() {
    if (!player_)
        return;
    // With a reload pending, the click flips the wanted state and shows it at once, without
    // touching the player.
    if (reloadPosition_) {
        reloadPlays_ = !reloadPlays_;
        updateControls();
        return;
    }
    if (player_->playbackState() == QMediaPlayer::PlayingState) {
        player_->pause();
        // The one place that sets resumable_. A seek, a reload or a release clears it again.
        resumable_ = true;
        return;
    }
    if (resumable_ && player_->mediaStatus() != QMediaPlayer::EndOfMedia) {
        player_->play();
        return;
    }
    // From the end it starts over at 0, otherwise at the current position. Paused at 42,000 ms and
    // then moved to 60,000, resumable_ is false, so play reloads the file and goes on from 60,000.
    reload(player_->mediaStatus() == QMediaPlayer::EndOfMedia ? 0 : player_->position(), true);
}

void VideoPreview::seek(qint64 position) {
    if (!player_)
        return;
    // Only moves the target of the reload already under way; resumeReload() reads it after the
    // load, so no second load starts.
    if (reloadPosition_) {
        reloadPosition_ = position;
        return;
    }
    resumable_ = false;
    if (player_->playbackState() == QMediaPlayer::PlayingState)
        reload(position, true);
    else
        player_->setPosition(position);  // shows that frame; playing from it loads the file again
}

// PulseAudio's sink keeps a clock that goes wrong when its stream sat paused before it (re)starts: after the
// end, after a seek, or loaded and not yet played, the sound then comes as late as the pause was long, or
// stalls a fraction of a second in, and the end never comes. A pause in the middle of playing resumes well.
// So everything else plays from a freshly loaded file, started as soon as it has loaded.
void VideoPreview::reload(qint64 position, bool play) {
    // Read before the source is emptied below, or the address would be lost. The reload fields are
    // also set first, because the status handler may run inside setSource() and reads them.
    const QUrl source = player_->source();
    resumable_ = false;
    reloadPosition_ = position;
    reloadPlays_ = play;
    reloadLoading_ = false;
    // Setting the address the player already has would change nothing; emptying it first makes the
    // second call load the file anew.
    player_->setSource(QUrl());
    {
        platform::media::PlayerLoadGuard loading;
        player_->setSource(source);
    }
    // From the start there is nothing to seek, so playing is asked for at once. For reload(5000,
    // true) it waits until resumeReload() has moved to 5,000 ms, so the opening is not played
    // first.
    if (position <= 0 && play)
        player_->play();
}

// Runs queued, so the player may have been released in the meantime; both fields are checked
// again.
void VideoPreview::resumeReload() {
    if (!player_ || !reloadPosition_)
        return;
    const qint64 position = *reloadPosition_;
    // Cleared before the player is moved or started, so that updateControls(), called from the
    // player's signals, reads the player again. A file that cannot seek goes on from its start.
    reloadPosition_.reset();
    if (position > 0 && player_->isSeekable())
        player_->setPosition(position);
    if (reloadPlays_)
        player_->play();
    updateControls();
}

// Loading wins over an error, and an error over the player, so a retry shows the spinner even
// before the old state is gone.
void VideoPreview::showState() {
    if (loading_)
        pages_->setCurrentIndex(0);
    else if (errorText_)
        pages_->setCurrentIndex(1);
    else
        pages_->setCurrentIndex(player_ ? 2 : 0);
}

void VideoPreview::releasePlayer() {
    // Without a player this does nothing, so the destructor, open() and a failed load can all call
    // it unconditionally.
    if (!player_)
        return;
    // The pipeline stops and lets go of the sink before either is destroyed.
    sink_->disconnect(this);
    player_->disconnect(this);
    player_->stop();
    player_->setVideoOutput(nullptr);
    player_->setSource(QUrl());
    // The player goes first because it refers to the sink and the audio output.
    delete player_;
    delete sink_;
    delete audio_;
    player_ = nullptr;
    sink_ = nullptr;
    audio_ = nullptr;
    // With the position cleared, a resumeReload() still in the event queue returns without effect.
    reloadPosition_.reset();
    reloadLoading_ = false;
    resumable_ = false;
    if (surface_)
        surface_->setFrame({});
}

QCoro::Task<QString> VideoPreview::fileToPlay() {
    if (localPath_) {
        // A folder fails this test too. The exception surfaces where load() awaits the task.
        if (!QFileInfo(*localPath_).isFile())
            throw std::runtime_error("Local video file not found.");
        co_return QFileInfo(*localPath_).absoluteFilePath();
    }
    // Removes the figures of an earlier attempt before a retry reports new ones.
    progress_->clear();
    // The preview outlives nothing it hands out here: the cache's fetch ends with the preview's wait.
    QPointer<VideoPreview> self(this);
    QCoro::Task<std::optional<QString>> fetching =
        cache_->download(url_, [self](qint64 received, qint64 total) {
            if (self)
                self->showProgress(received, total);
        });
    const std::optional<QString> path = co_await fetching;
    // Turns the cache's "none" into an exception, so a failed download and a missing local file
    // end in the same handler in load().
    if (!path)
        throw std::runtime_error("Download failed.");
    co_return *path;
}

void VideoPreview::showProgress(qint64 received, qint64 total) {
    // An unknown length (-1) or a zero one shows only what has arrived.
    progress_->setText(total > 0 ? formatSize(received) + QStringLiteral(" / ") + formatSize(total)
                                 : formatSize(received));
}

QString VideoPreview::progressText() const {
    return progress_->text();
}

QCoro::Task<void> VideoPreview::open(QString path) {
    releasePlayer();
    player_ = new QMediaPlayer(this);
    sink_ = new QVideoSink(this);
    audio_ = new QAudioOutput(this);
    player_->setVideoSink(sink_);
    player_->setAudioOutput(audio_);
    connect(sink_, &QVideoSink::videoFrameChanged, this,
            [this](const QVideoFrame& frame) { surface_->setFrame(frameImage(frame)); });
    connect(player_, &QMediaPlayer::positionChanged, this, &VideoPreview::updateControls);
    connect(player_, &QMediaPlayer::durationChanged, this, &VideoPreview::updateControls);
    connect(player_, &QMediaPlayer::playbackStateChanged, this, &VideoPreview::updateControls);
    connect(player_, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
        if (!reloadPosition_)
            return;
        // Letting go of a playing or paused file says "loaded" too, before the new one starts loading; going
        // on then would find nothing to seek in and play from the start.
        if (status == QMediaPlayer::LoadingMedia)
            reloadLoading_ = true;
        // Seekable is told after the load, in the same breath.
        if (reloadLoading_ && (status == QMediaPlayer::LoadedMedia || status == QMediaPlayer::InvalidMedia)) {
            // Queued rather than called, so the player has finished telling its state, seekability
            // included, before the seek. An invalid file comes this way too, so the controls do
            // not stay in the pending state.
            reloadLoading_ = false;
            QMetaObject::invokeMethod(this, &VideoPreview::resumeReload, Qt::QueuedConnection);
        }
    });
    platform::async::Completion<void> opened;
    // Separate from the handler above, which serves later reloads; this one settles the wait of
    // this open. Both are connected before setSource(), so a status told during that call is not
    // missed.
    connect(player_, &QMediaPlayer::mediaStatusChanged, this,
            [opened](QMediaPlayer::MediaStatus status) mutable {
                // A status beyond "loaded" counts as opened as well, since a short file may
                // already be buffering or finished.
                if (status == QMediaPlayer::LoadedMedia || status == QMediaPlayer::BufferedMedia ||
                    status == QMediaPlayer::BufferingMedia || status == QMediaPlayer::EndOfMedia)
                    opened.succeed();
                else if (status == QMediaPlayer::InvalidMedia)
                    opened.fail(std::make_exception_ptr(std::runtime_error("The file cannot be played.")));
            });
    connect(player_, &QMediaPlayer::errorOccurred, this,
            [opened](QMediaPlayer::Error, const QString& text) mutable {
                opened.fail(std::make_exception_ptr(std::runtime_error(text.toStdString())));
            });
    {
        platform::media::PlayerLoadGuard loading;
        player_->setSource(QUrl::fromLocalFile(path));
    }
    player_->play();
    // Bounds the wait for a file about which the player reports neither success nor failure.
    QCoro::Task<void> waiting = platform::async::withTimeLimit(opened.wait(), openTimeLimit, "video open");
    co_await waiting;
}

QCoro::Task<void> VideoPreview::load() {
    auto alive = lifetime_.token();
    loading_ = true;
    errorText_.reset();
    showState();
    // Set only once a fetched file is about to be opened. A failed download therefore removes
    // nothing, and a local file given by the caller is not deleted.
    std::optional<QString> opening;
    try {
        QCoro::Task<QString> finding = fileToPlay();
        const QString path = co_await finding;
        if (alive.gone("video load"))
            co_return;
        if (!localPath_) {
            cachedFilePath_ = path;
            opening = path;
        }
        QCoro::Task<void> starting = open(path);
        co_await starting;
        if (alive.gone("video open"))
            co_return;
        loading_ = false;
    } catch (const std::exception& e) {
        // An exception can also arrive after the preview is gone, so this check comes before any
        // member is used.
        if (alive.gone("video load"))
            co_return;
        qDebug().noquote() << QStringLiteral("VideoPreview: video load failed:") << e.what();
        releasePlayer();
        // A fetched file that does not play (an error page served as the video) would fail every retry.
        if (opening) {
            // The cache prefers a complete file to a new request, so the file must go for a retry
            // to fetch it again.
            QFile::remove(*opening);
            cachedFilePath_.reset();
        }
        loading_ = false;
        errorText_ = kCouldNotLoad;
    }
    showState();
    updateControls();
    // Sent after success and failure alike, once the flags and the page are settled; errorText()
    // tells which it was.
    Q_EMIT loadFinished();
}

QCoro::Task<std::optional<QString>> VideoPreview::saveInto(QString folder) {
    auto alive = lifetime_.token();
    // Empty until a remote video has been fetched; the file may also have vanished since. Either
    // case goes back to the cache.
    std::optional<QString> source = cachedFilePath_;
    if (!source || !QFileInfo(*source).isFile()) {
        // Through the cache, so the body goes to a file as it arrives and is never held whole.
        QCoro::Task<std::optional<QString>> fetching = cache_->download(url_);
        source = co_await fetching;
        if (alive.gone("video save"))
            co_return std::nullopt;
    }
    if (!source)
        co_return std::nullopt;
    co_return MediaDownloads::copy(folder, *source, MediaDownloads::videoExtension(*source));
}

}  // namespace tandrell::chat::screens
