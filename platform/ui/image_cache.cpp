/*
 * Keeps decoded images in a list ordered by last use, with a map from key to list node for lookup.
 * A hit or an insertion puts the entry at the front, and trimming drops entries from the back
 * until both limits hold. The list, the map and the byte total must change together. There is no
 * locking, so callers sharing an instance have to stay on one thread.
 */
#include "platform/ui/image_cache.h"

namespace platform::ui {

ImageCache& ImageCache::instance() {
    static ImageCache cache;
    return cache;
}

void ImageCache::setLimits(std::size_t maximumEntries, std::size_t maximumBytes) {
    maximumEntries_ = maximumEntries;
    maximumBytes_ = maximumBytes;
    trim();
}

std::optional<QImage> ImageCache::find(const QString& key) {
    const auto found = entries_.find(key);
    if (found == entries_.end()) {
        return std::nullopt;
    }
    // Splicing relinks the node without copying it, so the iterator stored in the map stays valid.
    order_.splice(order_.begin(), order_, found->second);
    return found->second->image;
}

void ImageCache::insert(const QString& key, const QImage& image) {
    // Removing the old entry first keeps its bytes from being counted twice. It also means that an
    // image too large to keep still drops the previous one under its key.
    evict(key);
    const auto bytes = static_cast<std::size_t>(std::max<qsizetype>(image.sizeInBytes(), 0));
    if (bytes > maximumBytes_ || maximumEntries_ == 0) {
        return;
    }
    order_.push_front(Entry{key, image, bytes});
    entries_[key] = order_.begin();
    bytes_ += bytes;
    trim();
}

void ImageCache::evict(const QString& key) {
    const auto found = entries_.find(key);
    if (found == entries_.end()) {
        return;
    }
    bytes_ -= found->second->bytes;
    order_.erase(found->second);
    entries_.erase(found);
}

void ImageCache::clear() {
    order_.clear();
    entries_.clear();
    bytes_ = 0;
}

void ImageCache::trim() {
    while (!order_.empty() && (order_.size() > maximumEntries_ || bytes_ > maximumBytes_)) {
        const Entry& oldest = order_.back();
        bytes_ -= oldest.bytes;
        // The key is a reference into the list node, so the map entry has to go before the node is
        // popped.
        entries_.erase(oldest.key);
        order_.pop_back();
    }
}

}  // namespace platform::ui
