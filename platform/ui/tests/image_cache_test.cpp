/*
 * Exercises an image cache that is bounded both by number of entries and by bytes of pixel data.
 * Most tests build their own cache and use setLimits() to make one bound tight, then insert images
 * of known size and see which keys remain. Looking up a key counts as using it, so find() in a
 * test also changes what is evicted next.
 */
#include "platform/ui/image_cache.h"

#include <gtest/gtest.h>

namespace platform::ui {
namespace {

QImage imageOfBytes(int kib) {
    return QImage(16, kib * 16, QImage::Format_ARGB32);  // 16 * 4 bytes a line, 16 lines a KiB
}

TEST(ImageCacheTest, TheApplicationLimitsAreTwoHundredEntriesAndFiftyMebibytes) {
    EXPECT_EQ(ImageCache::instance().maximumEntries(), 200u);
    EXPECT_EQ(ImageCache::instance().maximumBytes(), 50u * 1024u * 1024u);
}

TEST(ImageCacheTest, DropsTheLeastRecentlyUsedBeyondTheEntryLimit) {
    ImageCache cache;
    // The byte limit of 1 GiB is out of reach here, so evictions come from the entry limit alone.
    cache.setLimits(3, 1u << 30);
    for (const char* key : {"a", "b", "c"}) {
        cache.insert(key, imageOfBytes(1));
    }
    EXPECT_TRUE(cache.find("a").has_value());  // now the most recent
    cache.insert("d", imageOfBytes(1));
    EXPECT_FALSE(cache.find("b").has_value());
    EXPECT_TRUE(cache.find("a").has_value());
    EXPECT_EQ(cache.size(), 3u);
}

TEST(ImageCacheTest, KeepsWithinTheByteLimitAndRefusesImagesLargerThanIt) {
    ImageCache cache;
    cache.setLimits(100, 10 * 1024);
    for (int i = 0; i < 4; ++i) {
        cache.insert(QString::number(i), imageOfBytes(3));
    }
    // Three images take 9 KiB; the fourth would make 12 KiB, over the limit of 10, so the oldest,
    // "0", goes.
    EXPECT_LE(cache.bytes(), 10u * 1024u);
    EXPECT_EQ(cache.size(), 3u);
    EXPECT_FALSE(cache.find("0").has_value());
    cache.insert("huge", imageOfBytes(11));
    EXPECT_FALSE(cache.find("huge").has_value());
    EXPECT_EQ(cache.size(), 3u) << "a refused image evicts nothing";
}

TEST(ImageCacheTest, ReplacingAnEntryCountsItsBytesOnce) {
    ImageCache cache;
    cache.insert("a", imageOfBytes(2));
    cache.insert("a", imageOfBytes(4));
    EXPECT_EQ(cache.size(), 1u);
    EXPECT_EQ(cache.bytes(), 4u * 1024u);
    // Lowering the limits evicts entries already held, without waiting for the next insert.
    cache.setLimits(0, 0);
    EXPECT_EQ(cache.size(), 0u);
    EXPECT_EQ(cache.bytes(), 0u);
}

}  // namespace
}  // namespace platform::ui
