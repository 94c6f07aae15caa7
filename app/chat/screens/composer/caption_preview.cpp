/*
 * Previews a picked file in one of three forms, chosen once from its path: a zoomable image, a
 * video, or an icon with name and size. For a video, frames go from the player through the sink
 * into frame_, and each one asks for a repaint. paintEvent draws the last frame and puts the play
 * icon over it when the video is ready but not playing. The player, sink and spinner exist only
 * for videos, so the shared handlers check the kind or the pointer first.
 */
#include "chat/screens/composer/caption_preview.h"

#include "chat/screens/composer/file_size_text.h"
#include "platform/ui/circular_spinner.h"
#include "platform/ui/svg_icon.h"
#include "platform/ui/zoom_pan_view.h"

#include <QtCore/QFileInfo>
#include <QtCore/QUrl>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtMultimedia/QMediaPlayer>
#include <QtMultimedia/QVideoFrame>
#include <QtMultimedia/QVideoSink>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

namespace tandrell::chat::screens {

namespace {

constexpr int kPlayIconSize = 72;
constexpr int kInfoIconSize = 96;
constexpr int kLabelWidth = 420;

QLabel* whiteLabel(const QString& text, int pixelSize, int maxLines, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(QStringLiteral("color: white; font-size: %1px;").arg(pixelSize));
    // Caps the height at whole lines plus 4 px: a line spacing of 20 and two lines give 44. Text
    // beyond that is not shown.
    label->setMaximumHeight(label->fontMetrics().lineSpacing() * maxLines + 4);
    // A wrapping label placed centred takes its narrow size hint and cuts the name's second line: it gets
    // its whole width, up to the limit, and centres the text itself.
    label->setFixedWidth(kLabelWidth);
    return label;
}

}  // namespace

// The kind is worked out from the member file_, because the parameter has been moved from by then.
// file_ must therefore stay declared before kind_.
CaptionPreview::CaptionPreview(PickedFile file, QWidget* parent)
    : QWidget(parent), file_(std::move(file)), kind_(fileKindOf(file_.path)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    switch (kind_) {
        case FileKind::image:
            buildImage();
            break;
        case FileKind::video:
            buildVideo();
            break;
        case FileKind::audio:
        case FileKind::document:
            buildInfo();
            break;
    }
}

CaptionPreview::~CaptionPreview() {
    if (player_ != nullptr) {
        // The pipeline stops and lets go of the sink before either is destroyed.
        sink_->disconnect(this);
        player_->stop();
        player_->setVideoOutput(nullptr);
        player_->setSource(QUrl());
        // The player is a child and would otherwise be deleted only in the base destructor, after
        // this class's members are gone. Deleting it here also takes it off the parent's list, so
        // it is not deleted twice.
        delete player_;
        player_ = nullptr;
    }
}

void CaptionPreview::buildImage() {
    image_ = decodePreviewImage(file_.path, kImageBound);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // An image that cannot be decoded gets an icon instead, and zoom_ is not set.
    if (image_.isNull()) {
        auto* broken = new QLabel(this);
        broken->setAlignment(Qt::AlignCenter);
        broken->setPixmap(platform::ui::SvgIcon::pixmap(QStringLiteral(":/icons/filled_broken_image.svg"),
                                                        QColor(0xB0, 0xB0, 0xB8), kInfoIconSize,
                                                        devicePixelRatioF()));
        broken->setObjectName(QStringLiteral("brokenImage"));
        layout->addWidget(broken);
        return;
    }
    zoom_ = new platform::ui::ZoomPanView(this);
    zoom_->setImage(image_);
    layout->addWidget(zoom_);
}

void CaptionPreview::buildVideo() {
    spinner_ = new platform::ui::CircularSpinner(Qt::white, 4.0, 36, this);
    player_ = new QMediaPlayer(this);
    sink_ = new QVideoSink(this);
    player_->setVideoSink(sink_);
    // Played once, the video ends in the stopped state, which brings the play icon back.
    player_->setLoops(1);
    connect(sink_, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame& frame) {
        // The frame is kept as an image so that a paused video can be repainted, for example after
        // a resize, without a new frame from the player.
        frame_ = frame.toImage();
        update();
    });
    connect(player_, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
        // The player can report these states again later. The flag lets only the first report
        // start playback and announce readiness, so a video the user has paused is not started
        // again.
        if (!videoReady_ && (status == QMediaPlayer::LoadedMedia || status == QMediaPlayer::BufferedMedia)) {
            videoReady_ = true;
            spinner_->hide();
            Q_EMIT videoReadyChanged(true);
            player_->play();
        }
    });
    // A paused or stopped video may send no new frame, so the change of state itself must trigger
    // the repaint that shows the icon.
    connect(player_, &QMediaPlayer::playbackStateChanged, this, [this] { update(); });
    // Set last, after the connections, so that no early status or frame is missed.
    player_->setSource(QUrl::fromLocalFile(file_.path));
}

void CaptionPreview::buildInfo() {
    auto* layout = new QVBoxLayout(this);
    layout->addStretch();
    auto* icon = new QLabel(this);
    icon->setAlignment(Qt::AlignCenter);
    const bool audio = kind_ == FileKind::audio;
    const QString iconPath = audio ? QStringLiteral(":/icons/filled_audiotrack.svg")
                                   : QStringLiteral(":/icons/filled_description.svg");
    icon->setPixmap(platform::ui::SvgIcon::pixmap(iconPath, Qt::white, kInfoIconSize, devicePixelRatioF()));
    layout->addWidget(icon, 0, Qt::AlignHCenter);
    const QString suffix = QFileInfo(file_.name).suffix();
    // suffix() takes what follows the last dot: "report.pdf" gives PDF and "archive.tar.gz" gives
    // GZ. A name without a suffix gets no badge.
    if (!audio && !suffix.isEmpty()) {
        auto* badge = new QLabel(suffix.toUpper(), this);
        badge->setObjectName(QStringLiteral("extensionBadge"));
        badge->setStyleSheet(QStringLiteral(
            "color: white; background: #1E60E1; border-radius: 4px; padding: 2px 8px; font-weight: 700;"));
        layout->addWidget(badge, 0, Qt::AlignHCenter);
    }
    layout->addSpacing(12);
    auto* name = whiteLabel(file_.name, 16, audio ? 2 : 3, this);
    name->setObjectName(QStringLiteral("fileName"));
    layout->addWidget(name, 0, Qt::AlignHCenter);
    auto* size = whiteLabel(formatSize(file_.size), 13, 1, this);
    size->setObjectName(QStringLiteral("fileSize"));
    layout->addWidget(size, 0, Qt::AlignHCenter);
    layout->addStretch();
}

// Does nothing until the media has loaded. Both paused and stopped lead to play(), so the same
// click resumes a video or starts it again after its end.
void CaptionPreview::togglePlayback() {
    if (player_ == nullptr || !videoReady_) {
        return;
    }
    if (player_->playbackState() == QMediaPlayer::PlayingState) {
        player_->pause();
    } else {
        player_->play();
    }
}

QRect CaptionPreview::videoRect() const {
    if (frame_.isNull()) {
        return {};
    }
    // The frame is fitted whole and centred: 1920x1080 in an 800x800 widget becomes 800x450 at (0,
    // 175). Before the first frame the rectangle is empty.
    const QSize shown = frame_.size().scaled(size(), Qt::KeepAspectRatio);
    return QRect(QPoint((width() - shown.width()) / 2, (height() - shown.height()) / 2), shown);
}

QRect CaptionPreview::playIconRect() const {
    return QRect((width() - kPlayIconSize) / 2, (height() - kPlayIconSize) / 2, kPlayIconSize, kPlayIconSize);
}

void CaptionPreview::paintEvent(QPaintEvent*) {
    if (kind_ != FileKind::video) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!frame_.isNull()) {
        painter.drawImage(videoRect(), frame_);
    }
    // videoReady_ is set only by the player's own signal, so player_ is not null once the first
    // test passes.
    if (videoReady_ && player_->playbackState() != QMediaPlayer::PlayingState) {
        painter.drawPixmap(playIconRect(),
                           platform::ui::SvgIcon::pixmap(QStringLiteral(":/icons/filled_play_circle.svg"),
                                                         Qt::white, kPlayIconSize, devicePixelRatioF()));
    }
}

void CaptionPreview::mouseReleaseEvent(QMouseEvent* event) {
    // Only the centre square reacts, and it does so during playback too, when the icon is not
    // drawn; that is how a playing video is paused.
    if (kind_ == FileKind::video && playIconRect().contains(event->position().toPoint())) {
        togglePlayback();
        event->accept();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void CaptionPreview::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The spinner is in no layout, so it is centred by hand on each resize. Other kinds have none,
    // hence the null check.
    if (spinner_ != nullptr) {
        spinner_->move((width() - spinner_->width()) / 2, (height() - spinner_->height()) / 2);
    }
}

}  // namespace tandrell::chat::screens
