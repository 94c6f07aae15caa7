// Picks images out of the bytes of an .ico file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace platform::window_manager {

struct IcoImage {
    size_t offset = 0;  // of the image's bytes (a bitmap or PNG) within the file
    size_t size = 0;
    int width = 0;
    int height = 0;
};

// The images of the file's directory whose bytes lie inside the file; empty for anything that is not an icon.
std::vector<IcoImage> readIcoDirectory(const std::vector<uint8_t>& bytes);
// The image closest to `size` pixels, preferring the larger one; none when the list is empty.
std::optional<IcoImage> closestIcoImage(const std::vector<IcoImage>& images, int size);

}  // namespace platform::window_manager
