/*
 * Turns image addresses into decoded images: a cache lookup first, then a fetch, a decode on a
 * pool thread and a cache insertion. Overlapping loads with the same key join one operation held
 * in a map, and the entry is removed after a finished load. The decoder reads the declared size
 * before any pixels, so it can refuse huge pictures and scale down large ones while decoding.
 */
#include "platform/ui/image_loader.h"

#include "platform/ui/image_cache.h"

#include <QtConcurrent/QtConcurrentRun>
#include <QtCore/QBuffer>
#include <QtGui/QImageReader>

#include <QCoro/QCoroFuture>

namespace platform::ui {

std::optional<QImage> decodeImage(const QByteArray& bytes, QSize shown, int allocationLimitMiB) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAllocationLimit(allocationLimitMiB);
    reader.setAutoTransform(true);
    const QSize full = reader.size();
    // Shown at 100x100, the bound is 256 * 10,000 = 2,560,000 pixels: 1600x1600 just passes,
    // 4000x3000 is refused. If the format does not tell its size up front, this check and the
    // scaling are skipped and the allocation limit still applies.
    if (full.isValid() && !shown.isEmpty() &&
        qint64(full.width()) * full.height() > kImageOversizeFactor * shown.width() * shown.height())
        return std::nullopt;
    if (full.isValid() && !shown.isEmpty()) {
        // A 4000x3000 picture shown at 400x400 is decoded at 533x400, which covers the area and
        // keeps the proportions. Smaller pictures are never enlarged.
        const QSize covering = full.scaled(shown, Qt::KeepAspectRatioByExpanding);
        if (covering.width() < full.width())
            reader.setScaledSize(covering);
    }
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    return image;
}

QCoro::Task<std::optional<QImage>> decodeImageInBackground(QByteArray bytes, QSize shown) {
    QFuture<std::optional<QImage>> decoding =
        QtConcurrent::run([bytes = std::move(bytes), shown] { return decodeImage(bytes, shown); });
    co_return co_await decoding;
}

ImageLoader& ImageLoader::instance() {
    static ImageLoader loader(MediaFetcher::instance());
    return loader;
}

ImageLoader::ImageLoader(MediaFetcher& fetcher) : fetcher_(fetcher) {}

QString ImageLoader::cacheKey(const QUrl& url, QSize shown) {
    const QString address = url.toString(QUrl::FullyEncoded);
    if (shown.isEmpty())
        return address;
    // For 40x30 the key ends in " @40x30". A fully encoded address contains no plain space, so a
    // sized key cannot equal the key of another address.
    return address + QStringLiteral(" @%1x%2").arg(shown.width()).arg(shown.height());
}

std::optional<QImage> ImageLoader::cached(const QUrl& url, QSize shown) const {
    return ImageCache::instance().find(cacheKey(url, shown));
}

QCoro::Task<QImage> ImageLoader::load(QUrl url, QSize shown, MediaFetchOptions options) {
    const QString key = cacheKey(url, shown);
    if (auto hit = ImageCache::instance().find(key))
        co_return *hit;
    // The shared work captures the fetcher and not this, so it touches no member of the loader.
    MediaFetcher* fetcher = &fetcher_;
    std::function<QCoro::Task<QImage>()> start = [fetcher, url, shown, options,
                                                  key]() -> QCoro::Task<QImage> {
        QCoro::Task<QByteArray> fetching = fetcher->fetch(url, options);
        const QByteArray bytes = co_await fetching;
        QCoro::Task<std::optional<QImage>> decoding = decodeImageInBackground(bytes, shown);
        auto image = co_await decoding;
        if (!image)
            throw MediaFetchError("Not a decodable image: " + url.toString().toStdString());
        ImageCache::instance().insert(key, *image);
        co_return *image;
    };
    // Taken before the suspension, because afterwards the loader may no longer exist and its map
    // must not be touched without asking.
    auto alive = lifetime_.token();
    QCoro::Task<QImage> running = loads_[key].run(start);
    const QImage image = co_await running;
    if (!alive.gone("image load")) {
        // Looked up again because another waiter may have erased the entry during the wait, or a
        // new load may be running under the same key, which has to stay.
        if (auto found = loads_.find(key); found != loads_.end() && !found->second.running())
            loads_.erase(found);
    }
    co_return image;
}

}  // namespace platform::ui
