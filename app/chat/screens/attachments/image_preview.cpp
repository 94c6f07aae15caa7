/*
 * Loads one picture in the background and shows it in a zoomable full-screen view. The constructor
 * builds the view and starts load(), which decodes a local file on a worker thread or asks the
 * image loader for a remote one. Either way it ends in loadFinished, with loaded() or failed()
 * telling the result. saveInto() fetches the original bytes anew and does not save the decoded
 * picture.
 */
#include "chat/screens/attachments/image_preview.h"

#include "chat/screens/attachments/media_downloads.h"
#include "chat/screens/composer/caption_preview.h"
#include "platform/async/spawn.h"
#include "platform/ui/image_loader.h"
#include "platform/ui/media_fetcher.h"
#include "platform/ui/zoom_pan_view.h"

#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

namespace tandrell::chat::screens {

// The base is initialised first, so it tests localPath before that is moved into the member.
ImagePreview::ImagePreview(QString url, std::optional<QString> localPath, PreviewServices services,
                           QWidget* parent, platform::ui::ImageLoader* loader)
    : PreviewFrame(std::move(services), !localPath || localPath->isEmpty(), parent),
      url_(std::move(url)),
      localPath_(std::move(localPath)),
      loader_(loader) {
    // Makes load() take the remote branch for an empty path, matching what the base was told.
    if (localPath_ && localPath_->isEmpty())
        localPath_.reset();
    // The system's zoom is all there is: no limits of our own beyond the view's.
    zoom_ = new platform::ui::ZoomPanView(this);
    setContent(zoom_);
    // Started last, because load() writes to zoom_.
    platform::async::spawn(load(), "image preview");
}

QCoro::Task<void> ImagePreview::load() {
    auto alive = lifetime_.token();
    QImage image;
    if (localPath_) {
        // Off the UI thread like every other picture.
        QFuture<QImage> decoding =
            QtConcurrent::run(decodePreviewImage, *localPath_, CaptionPreview::kImageBound);
        image = co_await decoding;
        // The widget may be gone after a wait, so members are touched only past this check.
        if (alive.gone("image preview"))
            co_return;
    } else {
        platform::ui::ImageLoader& loader = loader_ ? *loader_ : platform::ui::ImageLoader::instance();
        // A failed load leaves the image null, which counts as failed below.
        try {
            QCoro::Task<QImage> loading = loader.load(QUrl(url_));
            image = co_await loading;
        } catch (const std::exception&) {
        }
        if (alive.gone("image preview"))
            co_return;
    }
    failed_ = image.isNull();
    loaded_ = !failed_;
    zoom_->setImage(image);
    Q_EMIT loadFinished();
}

QCoro::Task<std::optional<QString>> ImagePreview::saveInto(QString folder) {
    QCoro::Task<QByteArray> fetching = fetcher().fetch(QUrl(url_));
    const QByteArray bytes = co_await fetching;
    co_return MediaDownloads::save(folder, bytes, MediaDownloads::imageExtension(bytes));
}

}  // namespace tandrell::chat::screens
