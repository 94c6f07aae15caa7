#pragma once

#include <string>
#include <string_view>

namespace tandrell::core {

// What a log line shows of a text it must not carry (a message, a caption, a file name, an address): its
// length in characters, as "<12 chars>".
std::string maskedLength(std::string_view utf8);

}  // namespace tandrell::core
