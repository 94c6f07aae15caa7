#include "core/logging/log_masking.h"

namespace tandrell::core {

std::string maskedLength(std::string_view utf8) {
    std::size_t characters = 0;
    for (const char byte : utf8) {
        // Continuation bytes of a UTF-8 sequence do not start a character.
        characters += (static_cast<unsigned char>(byte) & 0xC0) != 0x80 ? 1 : 0;
    }
    return "<" + std::to_string(characters) + " chars>";
}

}  // namespace tandrell::core
