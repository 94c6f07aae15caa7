#pragma once

#include "platform/ui/image_loader.h"
#include "platform/ui/media_fetcher.h"

#include <QtCore/QSize>
#include <QtCore/QString>
#include <QtCore/QUrl>
#include <QtGui/QImage>

#include <QCoro/QCoroTask>

#include <chrono>
#include <optional>
#include <vector>

namespace platform::ui {

// What a link's page says about itself; every text is plain text.
struct LinkPreview {
    QUrl url;
    QString title;
    QString description;
    QUrl imageUrl;
    QSize imageSize;  // invalid when unknown
    // The page's image as the preview fetch checked and decoded it; the card paints this and fetches nothing.
    QImage image;
    bool hasCard() const { return !title.isEmpty() || !description.isEmpty() || imageSize.isValid(); }
    bool operator==(const LinkPreview&) const = default;
};

// The limits of one preview: links come from other people's messages.
struct LinkPreviewLimits {
    static constexpr qint64 kPageBytes = 512 * 1024;
    static constexpr qint64 kImageBytes = 5 * 1024 * 1024;
    static constexpr std::chrono::milliseconds kTimeLimit{10'000};
    static constexpr int kRedirects = 5;

    std::chrono::milliseconds timeLimit = kTimeLimit;
    // Tests only: their own servers on private addresses, each by address and port; every other private
    // address stays refused.
    std::vector<MediaFetchOptions::Endpoint> reachablePrivateEndpoints;
};

// The title, description and image address of an HTML page (Open Graph first, then the page's own title
// and description), entities decoded, white space collapsed; relative image addresses against `page`.
LinkPreview parseLinkPreviewPage(const QByteArray& html, const QUrl& page);

// Fetches previews with the media fetcher (so without session or cookies) under the limits above.
class LinkPreviewFetcher {
public:
    explicit LinkPreviewFetcher(MediaFetcher& fetcher, LinkPreviewLimits limits = {});
    static LinkPreviewFetcher& instance();

    // None when the page cannot be fetched or has nothing to show. Never throws.
    QCoro::Task<std::optional<LinkPreview>> fetch(QUrl url);

private:
    MediaFetcher& fetcher_;
    ImageLoader images_;  // through `fetcher_`: one fetch for the cards of one image
    LinkPreviewLimits limits_;
};

}  // namespace platform::ui
