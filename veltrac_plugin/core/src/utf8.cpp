/*
 * Decodes UTF-8 into code points, splits code points into UTF-16 units and shortens UTF-8 text at
 * a character boundary. The decoder drops malformed bytes silently, so its sink receives only
 * valid code points outside the surrogate range. Those are also the values the UTF-16 split
 * expects.
 */
#include "veltrac/utf8.h"

namespace veltrac_plugin {
namespace {

bool isContinuation(unsigned char b) {
    return (b & 0xC0) == 0x80;
}

// Length of the sequence a lead byte opens, 0 for a byte that opens none.
size_t sequenceLength(unsigned char lead) {
    if (lead < 0x80) {
        return 1;
    }
    // 0xC0 and 0xC1 are left out because they could only open overlong forms of ASCII.
    if (lead >= 0xC2 && lead <= 0xDF) {
        return 2;
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        return 4;
    }
    return 0;
}

}  // namespace

void forEachCodePoint(std::string_view utf8, const std::function<void(char32_t)>& sink) {
    size_t i = 0;
    while (i < utf8.size()) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        const size_t length = sequenceLength(lead);
        if (length == 0 || i + length > utf8.size()) {
            ++i;
            continue;
        }
        // Keeps the payload bits of the lead byte. For C3 A9 the mask is 0x1F, which leaves 3, and
        // the loop then forms (3 << 6) | 0x29 = 0xE9.
        char32_t cp = length == 1 ? lead : (lead & (0xFF >> (length + 1)));
        bool valid = true;
        for (size_t k = 1; k < length && valid; ++k) {
            const auto b = static_cast<unsigned char>(utf8[i + k]);
            valid = isContinuation(b);
            cp = (cp << 6) | (b & 0x3F);
        }
        static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
        valid = valid && cp >= kSmallest[length] && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
        if (!valid) {
            // Only the lead is skipped, so a good character right behind it survives: C3 41 still
            // delivers 'A'.
            ++i;
            continue;
        }
        sink(cp);
        i += length;
    }
}

std::vector<uint16_t> utf16Units(char32_t cp) {
    if (cp < 0x10000) {
        return {static_cast<uint16_t>(cp)};
    }
    // U+1F600 gives v = 0xF600 and the pair D83D DE00.
    const char32_t v = cp - 0x10000;
    return {static_cast<uint16_t>(0xD800 + (v >> 10)), static_cast<uint16_t>(0xDC00 + (v & 0x3FF))};
}

std::string_view truncateUtf8(std::string_view utf8, size_t maxBytes) {
    if (utf8.size() <= maxBytes) {
        return utf8;
    }
    // utf8[end] is the first byte to be cut off. Shortening 61 C3 A9 to 2 bytes finds A9 there,
    // steps back to C3 and keeps just 61.
    size_t end = maxBytes;
    while (end > 0 && isContinuation(static_cast<unsigned char>(utf8[end]))) {
        --end;
    }
    return utf8.substr(0, end);
}

}  // namespace veltrac_plugin
