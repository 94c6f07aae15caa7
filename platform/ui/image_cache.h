#pragma once

#include <QtCore/QString>
#include <QtGui/QImage>

#include <cstddef>
#include <list>
#include <map>
#include <optional>

namespace platform::ui {

// The process-wide store of decoded images, least recently used out first, bounded by a number of
// entries and a number of bytes. An image larger than the byte bound is not kept.
class ImageCache {
public:
    static constexpr std::size_t kDefaultMaximumEntries = 200;
    static constexpr std::size_t kDefaultMaximumBytes = 50u * 1024u * 1024u;

    static ImageCache& instance();

    ImageCache() = default;
    void setLimits(std::size_t maximumEntries, std::size_t maximumBytes);
    std::size_t maximumEntries() const { return maximumEntries_; }
    std::size_t maximumBytes() const { return maximumBytes_; }

    std::optional<QImage> find(const QString& key);
    void insert(const QString& key, const QImage& image);
    void evict(const QString& key);
    void clear();

    std::size_t size() const { return entries_.size(); }
    std::size_t bytes() const { return bytes_; }

private:
    struct Entry {
        QString key;
        QImage image;
        std::size_t bytes;
    };
    void trim();

    std::size_t maximumEntries_ = kDefaultMaximumEntries;
    std::size_t maximumBytes_ = kDefaultMaximumBytes;
    std::list<Entry> order_;  // most recent first
    std::map<QString, std::list<Entry>::iterator> entries_;
    std::size_t bytes_ = 0;
};

}  // namespace platform::ui
