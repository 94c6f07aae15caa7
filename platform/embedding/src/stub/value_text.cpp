/*
 * Turns codec values into one-line text and back, and bytes into hex and back. Formatting
 * dispatches on the kind a value holds and recurses through lists and maps; parsing runs a
 * recursive-descent reader over the same notation and hands back where it stopped, so a caller can
 * go on reading from there. Prefixes, an L suffix and a forced decimal point keep int32, int64,
 * double and typed lists apart in the text.
 */
#include "value_text.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <stdexcept>

namespace ue::stub {
namespace {

// Bytes from 0x80 up pass through unchanged, so UTF-8 stays readable; reading them as unsigned
// char keeps them from looking negative and falling under the control-character test.
std::string quote(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7f) {
            // Room for the backslash, the x, two digits and the closing NUL: byte 0x01 becomes
            // \x01.
            char escaped[5];
            std::snprintf(escaped, sizeof(escaped), "\\x%02x", c);
            out += escaped;
        } else {
            out += char(c);
        }
    }
    return out + "\"";
}

std::string formatDouble(double number) {
    char text[40];
    // Seventeen significant digits are enough to read the same double back, at the price of 0.1
    // showing as 0.10000000000000001.
    std::snprintf(text, sizeof(text), "%.17g", number);
    std::string out = text;
    // A whole number such as 2.0 prints as "2" and gets ".0" here, or number() would read it back
    // as an int32. The letters leave exponents, inf and nan as they are.
    if (out.find_first_of(".eani") == std::string::npos) {
        out += ".0";
    }
    return out;
}

// Writes the prefix and the items in brackets, so {1, 2} with prefix i32 gives i32[1, 2] and no
// items give i32[].
template <class T, class F>
std::string formatItems(const char* prefix, const std::vector<T>& items, F format) {
    std::string out = std::string(prefix) + "[";
    for (size_t i = 0; i < items.size(); ++i) {
        out += (i ? ", " : "") + format(items[i]);
    }
    return out + "]";
}

// Keeps only a reference to the text, which must outlive the parser. pos_ is the index of the next
// unread character.
class Parser {
public:
    Parser(const std::string& text, size_t pos) : text_(text), pos_(pos) {}
    size_t pos() const { return pos_; }

    // The first character after the blanks picks the reader, and each reader starts with pos_
    // still on that character. Anything else is read as a word, which is either a constant or the
    // kind of a typed list.
    EncodableValue value() {
        skipBlanks();
        if (pos_ >= text_.size())
            fail("a value");
        char c = text_[pos_];
        if (c == '"')
            return EncodableValue(string());
        if (c == '[')
            return EncodableValue(list());
        if (c == '{')
            return EncodableValue(map());
        if (c == '-' || (c >= '0' && c <= '9'))
            return number();
        std::string word = identifier();
        if (word == "null")
            return EncodableValue();
        if (word == "true")
            return EncodableValue(true);
        if (word == "false")
            return EncodableValue(false);
        if (word == "u8")
            return EncodableValue(typed<uint8_t>());
        if (word == "i32")
            return EncodableValue(typed<int32_t>());
        if (word == "i64")
            return EncodableValue(typed<int64_t>());
        if (word == "f64")
            return EncodableValue(typed<double>());
        fail("a value");
    }

private:
    // Columns count from 1 at the start of the whole text, not from where this value began.
    [[noreturn]] void fail(const std::string& expected) const {
        throw std::runtime_error("expected " + expected + " at column " + std::to_string(pos_ + 1));
    }

    void skipBlanks() {
        while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t')) ++pos_;
    }

    // Skips blanks even when the character does not match, which is what allows blanks around
    // brackets, commas and colons.
    bool take(char c) {
        skipBlanks();
        if (pos_ < text_.size() && text_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }

    std::string identifier() {
        size_t start = pos_;
        while (pos_ < text_.size() && (std::isalnum(static_cast<unsigned char>(text_[pos_])))) ++pos_;
        return text_.substr(start, pos_ - start);
    }

    std::string string() {
        ++pos_;  // opening quote
        std::string out;
        while (pos_ < text_.size() && text_[pos_] != '"') {
            char c = text_[pos_++];
            if (c != '\\') {
                out += c;
                continue;
            }
            if (pos_ >= text_.size())
                fail("an escape");
            char e = text_[pos_++];
            if (e == 'n') {
                out += '\n';
            } else if (e == 't') {
                out += '\t';
            } else if (e == 'x' && pos_ + 2 <= text_.size()) {
                out += char(std::strtol(text_.substr(pos_, 2).c_str(), nullptr, 16));
                pos_ += 2;
            } else {
                out += e;
            }
        }
        // The loop ends only on a quote or at the end of the text, so this fails just for an
        // unclosed string.
        if (!take('"'))
            fail("a closing quote");
        return out;
    }

    EncodableValue number() {
        size_t start = pos_;
        if (text_[pos_] == '-')
            ++pos_;
        bool real = false;
        while (pos_ < text_.size()) {
            char c = text_[pos_];
            // A sign counts as part of the number only once a point or exponent was seen: 1e-5 is
            // read whole, while 5-3 stops after the 5.
            if (c == '.' || c == 'e' || c == 'E' || ((c == '-' || c == '+') && real)) {
                real = true;
            } else if (c < '0' || c > '9') {
                break;
            }
            ++pos_;
        }
        std::string digits = text_.substr(start, pos_ - start);
        if (real)
            return EncodableValue(std::strtod(digits.c_str(), nullptr));
        // strtoll reports overflow through errno but leaves it alone on success, so an older
        // ERANGE has to be cleared first.
        errno = 0;
        long long number = std::strtoll(digits.c_str(), nullptr, 10);
        if (errno == ERANGE)
            fail("a 64-bit integer");
        // The L suffix forces int64 whatever the size, so 5L written by formatValue comes back as
        // the same kind.
        if (pos_ < text_.size() && text_[pos_] == 'L') {
            ++pos_;
            return EncodableValue(int64_t(number));
        }
        // Without a suffix the value picks the width: 2147483647 becomes an int32, 2147483648 an
        // int64.
        if (number >= std::numeric_limits<int32_t>::min() && number <= std::numeric_limits<int32_t>::max()) {
            return EncodableValue(int32_t(number));
        }
        return EncodableValue(int64_t(number));
    }

    template <class T>
    std::vector<T> typed() {
        // The items are read as an ordinary list and then converted one by one, so f64[1, 2.5] may
        // mix whole and real numbers and gives 1.0 and 2.5.
        std::vector<T> items;
        for (const EncodableValue& item : list()) {
            if (const auto* real = std::get_if<double>(&item)) {
                items.push_back(T(*real));
            } else {
                items.push_back(T(item.longValue()));
            }
        }
        return items;
    }

    EncodableList list() {
        // The bracket is checked here rather than just stepped over, because typed() calls this
        // right after a word, where nothing has looked at the next character yet.
        if (!take('['))
            fail("'['");
        EncodableList items;
        // The loop below reads at least one item, so the empty list has to be caught first. A
        // trailing comma, as in [1,], fails for lack of a value.
        if (take(']'))
            return items;
        do {
            items.push_back(value());
        } while (take(','));
        if (!take(']'))
            fail("']'");
        return items;
    }

    EncodableMap map() {
        ++pos_;
        EncodableMap entries;
        if (take('}'))
            return entries;
        do {
            EncodableValue key = value();
            if (!take(':'))
                fail("':'");
            // The right side is evaluated before the key is moved into the map. A repeated key
            // keeps the value read last.
            entries[std::move(key)] = value();
        } while (take(','));
        if (!take('}'))
            fail("'}'");
        return entries;
    }

    const std::string& text_;
    size_t pos_;
};

}  // namespace

std::string formatValue(const EncodableValue& value) {
    // std::visit needs an overload for every kind the variant can hold, so a new kind does not
    // compile until it is handled here.
    struct Formatter {
        std::string operator()(std::monostate) const { return "null"; }
        std::string operator()(bool flag) const { return flag ? "true" : "false"; }
        std::string operator()(int32_t number) const { return std::to_string(number); }
        std::string operator()(int64_t number) const { return std::to_string(number) + "L"; }
        std::string operator()(double number) const { return formatDouble(number); }
        std::string operator()(const std::string& text) const { return quote(text); }
        std::string operator()(const std::vector<uint8_t>& items) const {
            // std::to_string is overloaded and cannot be passed by name, hence the lambdas; it
            // also prints a byte as a number, not as a character.
            return formatItems("u8", items, [](uint8_t n) { return std::to_string(n); });
        }
        std::string operator()(const std::vector<int32_t>& items) const {
            return formatItems("i32", items, [](int32_t n) { return std::to_string(n); });
        }
        std::string operator()(const std::vector<int64_t>& items) const {
            return formatItems("i64", items, [](int64_t n) { return std::to_string(n); });
        }
        std::string operator()(const std::vector<double>& items) const {
            return formatItems("f64", items, formatDouble);
        }
        std::string operator()(const EncodableList& items) const {
            return formatItems("", items, [](const EncodableValue& v) { return formatValue(v); });
        }
        std::string operator()(const EncodableMap& entries) const {
            std::string out = "{";
            bool first = true;
            // Entries come out in the map's own key order, not in the order they were inserted.
            for (const auto& [key, item] : entries) {
                out += (first ? "" : ", ") + formatValue(key) + ": " + formatValue(item);
                first = false;
            }
            return out + "}";
        }
    };
    return std::visit(Formatter{}, value.variant());
}

// *pos moves only on success, since a throw leaves before the assignment. Text after the value is
// neither read nor checked.
EncodableValue parseValue(const std::string& text, size_t* pos) {
    Parser parser(text, *pos);
    EncodableValue value = parser.value();
    *pos = parser.pos();
    return value;
}

std::string toHex(const uint8_t* data, size_t size) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < size; ++i) {
        // High four bits first, so 0x0a gives "0a" and each byte takes two digits.
        out += digits[data[i] >> 4];
        out += digits[data[i] & 15];
    }
    return out;
}

std::vector<uint8_t> fromHex(const std::string& text) {
    std::string digits;
    for (char c : text) {
        // Blanks are dropped before pairing, so they may even split a byte: "a b" reads as 0xab.
        if (c == ' ' || c == '\t')
            continue;
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            throw std::runtime_error("not a hex digit: " + text);
        digits += c;
    }
    if (digits.size() % 2 != 0)
        throw std::runtime_error("odd number of hex digits");
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < digits.size(); i += 2) {
        // The checks above leave only complete pairs of hex digits for strtol.
        bytes.push_back(uint8_t(std::strtol(digits.substr(i, 2).c_str(), nullptr, 16)));
    }
    return bytes;
}

}  // namespace ue::stub
