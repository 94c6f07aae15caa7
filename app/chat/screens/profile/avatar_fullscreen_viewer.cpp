/*
 * Shows one picture full screen and flies it out of and back into the avatar it was opened from.
 * The constructor takes the picture from the cache or starts load(), and both ways end in
 * showPicture(). A tap or the back arrow just emits closeRequested; showAvatarFullscreen()
 * connects that to the dialog's handle, so the viewer never closes itself. When the dialog goes,
 * hideEvent() emits hidden while the picture is still there, and flightBack() takes its position
 * from pictureRect() for the return flight.
 */
#include "chat/screens/profile/avatar_fullscreen_viewer.h"

#include "chat/screens/header/header_style.h"
#include "platform/async/spawn.h"
#include "platform/ui/image_loader.h"
#include "platform/ui/link_guard.h"
#include "platform/ui/media_fetcher.h"
#include "platform/ui/router.h"

#include <QtCore/QPointer>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QToolButton>

namespace tandrell::chat::screens {

// The lower limit, then the upper. A 1000 by 500 picture on a 500 by 500 page fits inside at scale
// 0.5 and covers the page at 1.0, so it zooms from 0.5 to 4.0.
platform::ui::ZoomPanLimits AvatarFullscreenViewer::limits() {
    using platform::ui::ZoomScale;
    return {{ZoomScale::Base::contained, 1.0}, {ZoomScale::Base::covered, 4.0}};
}

AvatarFullscreenViewer::AvatarFullscreenViewer(QString pictureUrl, QString title, QString heroTag,
                                               QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("AvatarFullscreenViewer"));
    zoom_ = new platform::ui::ZoomPanView(this, limits());
    zoom_->setObjectName(QStringLiteral("avatarZoom"));
    zoom_->setProperty("heroTag", heroTag);
    // The filter sees the mouse events before the zoom view does, which lets the viewer tell taps
    // from drags without subclassing the view.
    zoom_->installEventFilter(this);

    bar_ = new QWidget(this);
    bar_->setObjectName(QStringLiteral("avatarViewerBar"));
    bar_->setAttribute(Qt::WA_StyledBackground);
    // The id selector keeps the background to the bar itself; a bare rule would also apply to the
    // button and the label inside it.
    bar_->setStyleSheet(QStringLiteral("#avatarViewerBar { background: rgba(0, 0, 0, 110); }"));
    auto* row = new QHBoxLayout(bar_);
    row->setContentsMargins(8, 0, 16, 0);
    row->setSpacing(12);
    back_ = headerButton(QStringLiteral("avatarViewerBack"), bar_);
    styleHeaderButton(back_, Qt::white);
    row->addWidget(back_);
    title_ = new QLabel(title, bar_);
    title_->setObjectName(QStringLiteral("avatarViewerTitle"));
    // A title is free text, so anything that looks like markup is shown as typed.
    title_->setTextFormat(Qt::PlainText);
    keepAtReadingStart(title_);
    QFont font = title_->font();
    font.setPixelSize(18);
    font.setWeight(QFont::Medium);
    title_->setFont(font);
    QPalette palette = title_->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    title_->setPalette(palette);
    row->addWidget(title_, 1);
    setBackArrow(back_, Qt::white);
    connect(back_, &QToolButton::clicked, this, &AvatarFullscreenViewer::closeRequested);

    const QUrl url(pictureUrl);
    // The empty size matches the one load() asks for. A cached picture is set before the
    // constructor returns, so its pictureLoaded goes out before a caller can connect.
    if (const auto cached = platform::ui::ImageLoader::instance().cached(url, {})) {
        showPicture(*cached);
    } else if (platform::ui::isFetchableUrl(url)) {
        // An address that is neither cached nor fetchable starts nothing, and the page stays
        // black.
        platform::async::spawn(load(std::move(pictureUrl)), "AvatarFullscreenViewer.load");
    }
}

// Members are destroyed in reverse order, so lifetime_ ends first and a load still waiting finds
// the viewer gone.
AvatarFullscreenViewer::~AvatarFullscreenViewer() = default;

// Takes the address by value, because the coroutine goes on after the constructor that started it
// has returned.
QCoro::Task<void> AvatarFullscreenViewer::load(QString url) {
    // Taken before the first suspension, while the viewer surely exists. After the co_await this
    // token is the one thing that may be asked.
    auto alive = lifetime_.token();
    std::optional<QImage> image;
    try {
        QCoro::Task<QImage> loading = platform::ui::ImageLoader::instance().load(QUrl(url), {});
        image = co_await loading;
    } catch (const platform::ui::MediaFetchError&) {
        // A picture that does not load leaves the page black.
    }
    // Reached after a failed load too, with `image` still empty. No member may be touched above
    // this check, since the viewer can be closed while the picture loads.
    if (alive.gone("AvatarFullscreenViewer.load"))
        co_return;
    if (image)
        showPicture(*image);
}

// The image is set before the signal, so a listener already finds it in the zoom view.
void AvatarFullscreenViewer::showPicture(const QImage& image) {
    zoom_->setImage(image);
    Q_EMIT pictureLoaded();
}

// The picture's size times the current scale, moved by the pan offset: 400 by 300 at scale 2 and
// offset (100, 50) gives 800 by 600 at (100, 50). Fractions round outward, so partly covered
// pixels belong to the rectangle.
QRect AvatarFullscreenViewer::pictureRect() const {
    if (zoom_->image().isNull())
        return {};
    const QSizeF shown = QSizeF(zoom_->image().size()) * zoom_->scale();
    return QRectF(zoom_->mapTo(this, QPoint(0, 0)) + zoom_->offset(), shown).toAlignedRect();
}

HeroFlight AvatarFullscreenViewer::flightBack() const {
    const QRect shown = pictureRect();
    // Nothing loaded, so there is nothing to fly; callers see it through hasSource().
    if (shown.isEmpty())
        return {};
    return HeroFlight::backToAvatar(window(), zoom_->image(),
                                    QRect(mapTo(window(), shown.topLeft()), shown.size()));
}

// Watches the zoom view's left button to recognise a tap. It returns false on every path, so the
// view still gets each event and can pan.
bool AvatarFullscreenViewer::eventFilter(QObject* watched, QEvent* event) {
    if (watched != zoom_)
        return false;
    switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::LeftButton) {
                pressedAt_ = mouse->position();
                dragged_ = false;
            }
            break;
        }
        case QEvent::MouseMove:
            // The distance is |dx| + |dy|: with a start distance of 10, a move by (6, 4) is a
            // drag. Once set, dragged_ stays until the button is released, so coming back to the
            // starting point doesn't make it a tap.
            if (pressedAt_ &&
                (static_cast<QMouseEvent*>(event)->position() - *pressedAt_).manhattanLength() >=
                    QApplication::startDragDistance())
                dragged_ = true;
            break;
        case QEvent::MouseButtonRelease: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            // Releasing another button leaves a left press in progress untouched.
            if (mouse->button() != Qt::LeftButton || !pressedAt_)
                break;
            const bool tapped = !dragged_ && zoom_->rect().contains(mouse->position().toPoint());
            // Cleared on release, so later moves without a press can't count as a drag.
            pressedAt_.reset();
            dragged_ = false;
            if (tapped) {
                // The view still ends its drag; the page closes after this event.
                QMetaObject::invokeMethod(this, &AvatarFullscreenViewer::closeRequested,
                                          Qt::QueuedConnection);
            }
            break;
        }
        default:
            break;
    }
    return false;
}

void AvatarFullscreenViewer::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(rect(), Qt::black);
}

// The children have no layout: the zoom view fills the page and the bar lies over its top edge, so
// the picture isn't pushed down by the bar's height. raise() keeps the bar above the picture.
void AvatarFullscreenViewer::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    zoom_->setGeometry(rect());
    bar_->setGeometry(0, 0, width(), kBarHeight);
    bar_->raise();
}

void AvatarFullscreenViewer::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (!event->spontaneous())  // not a minimised window
        Q_EMIT hidden();
}

// The arguments are taken by value because the coroutine runs on until the viewer closes, long
// after the caller's own strings may be gone.
QCoro::Task<void> showAvatarFullscreen(QWidget* context, QString pictureUrl, QString title, QString heroTag) {
    QPointer<platform::ui::Router> router = context != nullptr ? platform::ui::Router::of(context) : nullptr;
    if (!router)
        co_return;
    // Taken before the dialog opens, while the tagged avatar is still visible in the window.
    const HeroFlight flight = HeroFlight::takeOff(context->window(), heroTag);
    // The widget may be destroyed while the viewer is open, so it is held weakly for the flight
    // back.
    const QPointer<QWidget> origin(context);
    platform::ui::DialogOptions options;
    // Not opaque: the card stays up beneath, the viewer closes back to it.
    options.coverWindow = true;
    options.cornerRadius = 0;
    options.background = Qt::black;
    options.barrier = Qt::black;
    QCoro::Task<platform::ui::Router::Result> page = router->showDialog(
        [pictureUrl, title, heroTag, flight, origin](const platform::ui::DialogHandle& handle) -> QWidget* {
            auto* viewer = new AvatarFullscreenViewer(pictureUrl, title, heroTag);
            QObject::connect(viewer, &AvatarFullscreenViewer::closeRequested, viewer,
                             [handle] { handle.close(); });
            // Looks the avatar up again at closing time, since it may have been replaced or
            // removed; without one, or without a picture, nothing flies. The connection fires
            // once, so a second hide can't start another flight.
            QObject::connect(
                viewer, &AvatarFullscreenViewer::hidden, viewer,
                [viewer, origin, heroTag] {
                    const HeroFlight back = viewer->flightBack();
                    if (QWidget* avatar = HeroFlight::tagged(origin, heroTag); avatar && back.hasSource())
                        back.land(avatar);
                },
                Qt::SingleShotConnection);
            // The landing place is asked for through a function, because the picture may still be
            // loading when the flight starts. If the viewer is destroyed meanwhile, the weak
            // pointer turns the answer into an empty rectangle.
            QPointer<AvatarFullscreenViewer> guarded(viewer);
            flight.land(viewer, HeroFlight::kDuration,
                        [guarded] { return guarded ? guarded->pictureRect() : QRect(); });
            return viewer;
        },
        options);
    co_await page;
}

}  // namespace tandrell::chat::screens
