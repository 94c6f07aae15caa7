#pragma once

#include <stdexcept>

namespace tandrell::chat {

// A chat operation refused or not carried out as asked; the message says why.
class ChatActionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace tandrell::chat
