#pragma once

#include "platform/async/lifetime.h"
#include "platform/async/shared_operation.h"
#include "platform/ui/media_fetcher.h"

#include <QtCore/QSize>
#include <QtCore/QUrl>
#include <QtGui/QImage>

#include <QCoro/QCoroTask>

#include <map>
#include <optional>

namespace platform::ui {

// A decoded image may take at most this much memory; larger ones are refused before decoding.
inline constexpr int kImageAllocationLimitMiB = 64;
// A picture whose header declares more than this many times the pixels it is shown at is refused before
// decoding: decoding time follows the declared size, whatever size comes out (a phone's photo in a tile is
// some 30 times its pixels).
inline constexpr qint64 kImageOversizeFactor = 256;

// The image in `bytes`, decoded no larger than needed to cover `shown` (the full size when `shown` is empty);
// none when it is not an image, would pass the allocation limit or declares a size far beyond `shown`.
std::optional<QImage> decodeImage(const QByteArray& bytes, QSize shown,
                                  int allocationLimitMiB = kImageAllocationLimitMiB);
// The same on the shared thread pool, resuming on the caller's thread: pictures from other people's
// messages never decode on the UI thread.
QCoro::Task<std::optional<QImage>> decodeImageInBackground(QByteArray bytes, QSize shown);

// Loads images of http(s) addresses through the media fetcher into the decoded-image cache, decoded off the
// UI thread. Loads of one address at one size that overlap share one fetch and one decode. Used from the UI
// thread.
class ImageLoader {
public:
    static ImageLoader& instance();
    explicit ImageLoader(MediaFetcher& fetcher);

    // The cache key of an address at a size.
    static QString cacheKey(const QUrl& url, QSize shown);
    std::optional<QImage> cached(const QUrl& url, QSize shown) const;
    // Throws MediaFetchError, also for bytes that do not decode.
    QCoro::Task<QImage> load(QUrl url, QSize shown = {}, MediaFetchOptions options = {});

private:
    MediaFetcher& fetcher_;
    std::map<QString, async::SharedOperation<QImage>> loads_;
    async::Lifetime lifetime_;
};

}  // namespace platform::ui
