#pragma once

#include <QtCore/QString>

#include <string>
#include <string_view>

namespace tandrell::core {

// What a log line shows of a text it must not carry (a message, a caption, a file name, an address): its
// length in characters, as "<12 chars>".
std::string maskedLength(std::string_view utf8);

// What a log line shows of an address: its scheme, host and port, then the length of its path, whose last
// part names the file ("https://files.example/<24 chars>"); the user part, query and fragment are left out.
std::string maskedAddress(const QString& url);

// The text (an error that quotes the address, say) with the address, in the forms a network error quotes it,
// shown as maskedAddress.
std::string withoutAddress(std::string text, const QString& url);

}  // namespace tandrell::core
