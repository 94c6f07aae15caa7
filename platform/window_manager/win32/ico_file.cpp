/*
 * Reads the directory at the front of an icon file and picks one image from it. readIcoDirectory
 * checks sizes before it reads and keeps only entries whose bytes lie inside the file;
 * closestIcoImage then chooses by width alone.
 */
#include "ico_file.h"

#include <cstdlib>

namespace platform::window_manager {
namespace {

constexpr size_t kHeaderSize = 6;
constexpr size_t kEntrySize = 16;

// Doesn't check bounds, so callers must know that at + width fits. Bytes 20 01 read as 0x0120.
uint32_t readLittle(const std::vector<uint8_t>& bytes, size_t at, int width) {
    uint32_t value = 0;
    for (int i = width - 1; i >= 0; --i) {
        value = (value << 8) | bytes[at + size_t(i)];
    }
    return value;
}

}  // namespace

std::vector<IcoImage> readIcoDirectory(const std::vector<uint8_t>& bytes) {
    std::vector<IcoImage> images;
    if (bytes.size() < kHeaderSize || readLittle(bytes, 0, 2) != 0 || readLittle(bytes, 2, 2) != 1) {
        return images;
    }
    size_t count = readLittle(bytes, 4, 2);
    // The count is at most 65535, so this product can't overflow.
    if (bytes.size() < kHeaderSize + count * kEntrySize) {
        return images;
    }
    for (size_t i = 0; i < count; ++i) {
        size_t entry = kHeaderSize + i * kEntrySize;
        IcoImage image;
        // A dimension byte of 0 stands for 256.
        image.width = bytes[entry] == 0 ? 256 : bytes[entry];
        image.height = bytes[entry + 1] == 0 ? 256 : bytes[entry + 1];
        image.size = readLittle(bytes, entry + 8, 4);
        image.offset = readLittle(bytes, entry + 12, 4);
        // The offset is tested first so that the subtraction can't wrap below zero. Adding offset
        // and size instead could overflow.
        if (image.size == 0 || image.offset > bytes.size() || image.size > bytes.size() - image.offset) {
            continue;
        }
        images.push_back(image);
    }
    return images;
}

std::optional<IcoImage> closestIcoImage(const std::vector<IcoImage>& images, int size) {
    std::optional<IcoImage> best;
    for (const IcoImage& image : images) {
        if (!best) {
            best = image;
            continue;
        }
        int distance = std::abs(image.width - size);
        int bestDistance = std::abs(best->width - size);
        // For size 24, widths 16 and 32 are both 8 away, and 32 wins.
        if (distance < bestDistance || (distance == bestDistance && image.width > best->width)) {
            best = image;
        }
    }
    return best;
}

}  // namespace platform::window_manager
