#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

namespace veltrac_plugin {

// Calls sink for each code point of well-formed UTF-8; bytes that start no valid sequence
// (stray continuation bytes, overlong forms, surrogates, values past U+10FFFF) are skipped.
void forEachCodePoint(std::string_view utf8, const std::function<void(char32_t)>& sink);

// The UTF-16 units of one code point (one, or a surrogate pair).
std::vector<uint16_t> utf16Units(char32_t cp);

// The longest prefix of at most maxBytes that does not cut a character in two.
std::string_view truncateUtf8(std::string_view utf8, size_t maxBytes);

}  // namespace veltrac_plugin
