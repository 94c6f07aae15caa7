/*
 * Takes one picture from address to painted pixels. setUrl resets the state at once and then ends
 * as empty, refused, answered from the cache, or handed to the load coroutine. Each address change
 * raises generation_, and load compares its own copy with it after waiting, so a late answer
 * cannot overwrite a newer picture.
 */
#include "platform/ui/network_image.h"

#include "platform/async/spawn.h"
#include "platform/ui/image_loader.h"
#include "platform/ui/link_guard.h"
#include "platform/ui/media_fetcher.h"

#include <QtGui/QPainter>

namespace platform::ui {

NetworkImage::NetworkImage(QWidget* parent) : QWidget(parent) {}

NetworkImage::~NetworkImage() = default;

bool NetworkImage::isAllowed(const QUrl& url) {
    return isFetchableUrl(url);
}

QNetworkAccessManager& NetworkImage::network() {
    return MediaFetcher::instance().network();
}

void NetworkImage::setUrl(const QUrl& url) {
    // Raised before any return below, so clearing the address or setting a refused one also drops
    // a load still under way.
    ++generation_;
    url_ = url;
    image_ = QImage();
    error_.clear();
    update();
    if (url.isEmpty()) {
        status_ = Status::empty;
        return;
    }
    if (!isAllowed(url)) {
        fail(QStringLiteral("Only http and https images are loaded: ") + url.toString());
        return;
    }
    // A cache hit is answered inside this call: loaded() fires before setUrl returns, so listeners
    // have to be connected first.
    if (const auto cached = ImageLoader::instance().cached(url, {})) {
        image_ = *cached;
        status_ = Status::loaded;
        Q_EMIT loaded();
        return;
    }
    status_ = Status::loading;
    async::spawn(load(url, generation_), "NetworkImage.load");
}

QCoro::Task<void> NetworkImage::load(QUrl url, int generation) {
    auto alive = lifetime_.token();
    QString error;
    try {
        // Every image of one address shares one fetch.
        QCoro::Task<QImage> loading = ImageLoader::instance().load(url, {});
        const QImage image = co_await loading;
        // The widget may be destroyed during the wait, so this comes before any member is read,
        // generation_ included.
        if (alive.gone("NetworkImage.load"))
            co_return;
        if (generation != generation_)
            co_return;
        image_ = image;
        status_ = Status::loaded;
        update();
        Q_EMIT loaded();
        co_return;
    } catch (const MediaFetchError& e) {
        error = QString::fromStdString(e.what());
    }
    if (alive.gone("NetworkImage.load"))
        co_return;
    if (generation == generation_)
        fail(error);
}

void NetworkImage::fail(const QString& error) {
    status_ = Status::failed;
    error_ = error;
    update();
    Q_EMIT failed(error);
}

void NetworkImage::paintEvent(QPaintEvent*) {
    if (image_.isNull()) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // A 400x200 image in a 100x100 widget scales to 200x100 and starts at x = -50, so 50 pixels
    // are cut off on either side.
    const QSizeF scaled = QSizeF(image_.size()).scaled(QSizeF(size()), Qt::KeepAspectRatioByExpanding);
    const QRectF target((width() - scaled.width()) / 2.0, (height() - scaled.height()) / 2.0, scaled.width(),
                        scaled.height());
    painter.setClipRect(rect());
    painter.drawImage(target, image_);
}

}  // namespace platform::ui
