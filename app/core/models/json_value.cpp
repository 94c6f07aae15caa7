/*
 * Compares, hashes and prints JSON trees by recursion, one branch per kind. deepEqual and deepHash
 * belong together: numbers are matched across integer and real kinds and object members in any
 * order, so a change to what counts as equal in one needs its counterpart in the other.
 */
#include "core/models/json_value.h"

#include <charconv>
#include <string_view>
#include <unordered_map>

#include "core/models/hashing.h"

namespace tandrell::core::models {

std::string realText(double value) {
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, value);
    std::string out(text, result.ptr);
    // to_chars writes 3.0 as "3", which becomes "3.0" to stay apart from an integer. Text with a
    // point or exponent is left alone, and the 'n' catches "inf" and "nan".
    if (out.find_first_of(".eEn") == std::string::npos) {
        out += ".0";
    }
    return out;
}

bool JsonValue::deepEqual(const Json& a, const Json& b) {
    // Has to come before the type check, as 1 and 1.0 are of different kinds yet equal.
    if (a.is_number() && b.is_number()) {
        return a == b;
    }
    if (a.type() != b.type()) {
        return false;
    }
    if (a.is_array()) {
        if (a.size() != b.size()) {
            return false;
        }
        for (std::size_t i = 0; i < a.size(); ++i) {
            // Recursing, rather than using == on the whole array, keeps the member order of nested
            // objects from mattering.
            if (!deepEqual(a[i], b[i])) {
                return false;
            }
        }
        return true;
    }
    if (a.is_object()) {
        return sameMembers(a, b);
    }
    return a == b;
}

bool JsonValue::sameMembers(const Json& a, const Json& b) {
    // With equal sizes and unique names, finding every member of a in b is enough; no pass the
    // other way is needed.
    if (a.size() != b.size()) {
        return false;
    }
    // Member names are unique in each object; large objects are matched through an index of b.
    constexpr std::size_t kIndexedFrom = 32;
    std::unordered_map<std::string_view, const Json*> index;
    if (b.size() >= kIndexedFrom) {
        index.reserve(b.size());
        for (const auto& member : b.get_ref<const Json::object_t&>()) {
            index.emplace(member.first, &member.second);
        }
    }
    for (const auto& [key, value] : a.items()) {
        const Json* other = nullptr;
        // An empty index means b has fewer than 32 members, because a larger b always fills it.
        if (index.empty()) {
            const auto found = b.find(key);
            other = found == b.end() ? nullptr : &*found;
        } else if (const auto found = index.find(key); found != index.end()) {
            other = found->second;
        }
        if (other == nullptr || !deepEqual(value, *other)) {
            return false;
        }
    }
    return true;
}

std::size_t JsonValue::deepHash(const Json& value) {
    switch (value.type()) {
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
        case Json::value_t::number_float: {
            // Numbers that compare equal across integer and real kinds hash alike.
            const double number = value.get<double>();
            // 0.0 and -0.0 compare equal, so both are hashed as 0.0.
            return std::hash<double>{}(number == 0.0 ? 0.0 : number);
        }
        case Json::value_t::array: {
            std::size_t seed = 0x51;
            for (const auto& element : value) {
                seed = hashCombine(seed, deepHash(element));
            }
            return seed;
        }
        case Json::value_t::object: {
            std::size_t sum = 0x6f;
            for (const auto& [key, member] : value.items()) {
                // Addition makes the sum independent of member order, and unsigned overflow just
                // wraps. Each key is combined with its own value first, so the pair counts as one.
                sum += hashCombine(std::hash<std::string>{}(key), deepHash(member));
            }
            return sum;
        }
        case Json::value_t::string:
            return hashCombine(0x73, std::hash<std::string>{}(value.get_ref<const std::string&>()));
        case Json::value_t::boolean:
            return value.get<bool>() ? 0x7401 : 0x6600;
        default:
            return std::hash<std::string>{}(value.dump());
    }
}

// Appends to out without clearing it; {"a": ["x", 2.0, null]} adds {a: [x, 2.0, null]}.
void JsonValue::appendText(const Json& value, std::string& out) {
    switch (value.type()) {
        case Json::value_t::string:
            out += value.get_ref<const std::string&>();
            return;
        case Json::value_t::number_float:
            out += realText(value.get<double>());
            return;
        case Json::value_t::array: {
            out += '[';
            bool first = true;
            for (const auto& element : value) {
                out += first ? "" : ", ";
                first = false;
                appendText(element, out);
            }
            out += ']';
            return;
        }
        case Json::value_t::object: {
            out += '{';
            bool first = true;
            for (const auto& [key, member] : value.items()) {
                out += first ? "" : ", ";
                first = false;
                out += key;
                out += ": ";
                appendText(member, out);
            }
            out += '}';
            return;
        }
        default:
            out += value.dump();
    }
}

}  // namespace tandrell::core::models
