#include "platform/ui/network_image.h"

#include "platform/ui/image_cache.h"

#include <QtGui/QPainter>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>

namespace platform::ui {

NetworkImage::NetworkImage(QWidget* parent) : QWidget(parent) {}

NetworkImage::~NetworkImage() {
    if (reply_) {
        reply_->abort();
    }
}

bool NetworkImage::isAllowed(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() &&
           (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

QNetworkAccessManager& NetworkImage::network() {
    static auto* manager = new QNetworkAccessManager;
    return *manager;
}

void NetworkImage::setUrl(const QUrl& url) {
    if (reply_) {
        reply_->disconnect(this);
        reply_->abort();
        reply_.clear();
    }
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
    const QString key = url.toString(QUrl::FullyEncoded);
    if (const auto cached = ImageCache::instance().find(key)) {
        image_ = *cached;
        status_ = Status::loaded;
        Q_EMIT loaded();
        return;
    }
    status_ = Status::loading;
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    reply_ = network().get(request);
    QNetworkReply* reply = reply_;
    connect(reply, &QNetworkReply::finished, this, [this, reply] { finish(reply); });
}

void NetworkImage::finish(QNetworkReply* reply) {
    reply->deleteLater();
    if (reply != reply_) {
        return;
    }
    reply_.clear();
    if (reply->error() != QNetworkReply::NoError) {
        fail(reply->errorString());
        return;
    }
    // A redirect may not leave http and https either.
    if (!isAllowed(reply->url())) {
        fail(QStringLiteral("Redirected outside http and https: ") + reply->url().toString());
        return;
    }
    const QImage decoded = QImage::fromData(reply->readAll());
    if (decoded.isNull()) {
        fail(QStringLiteral("Not a decodable image: ") + url_.toString());
        return;
    }
    image_ = decoded;
    ImageCache::instance().insert(url_.toString(QUrl::FullyEncoded), decoded);
    status_ = Status::loaded;
    update();
    Q_EMIT loaded();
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
    const QSizeF scaled = QSizeF(image_.size()).scaled(QSizeF(size()), Qt::KeepAspectRatioByExpanding);
    const QRectF target((width() - scaled.width()) / 2.0, (height() - scaled.height()) / 2.0, scaled.width(),
                        scaled.height());
    painter.setClipRect(rect());
    painter.drawImage(target, image_);
}

}  // namespace platform::ui
