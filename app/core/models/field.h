#pragma once

#include <string_view>

namespace tandrell::core::models {

// How a missing or null member reads: a required field fails, an optional one (a std::optional member) holds
// no value, a defaulted one takes its kind's zero (false, 0, 0.0, an empty collection).
enum class Presence { required, optional, defaulted };

// Codec tags: the value kind's own JSON form, a server date through UtcDateTimeConverter, or text (or a list
// of texts) that the text form masks.
struct DefaultCodec {};
struct UtcDateCodec {};
struct SecretCodec {};

inline constexpr std::string_view kSecretMask = "***";

// One field of a model: its name in the model (used by the text form), its JSON key and where it lives.
template <class M, class T, class Codec>
struct Field {
    using Model = M;
    using Member = T;
    using CodecTag = Codec;

    std::string_view name;
    std::string_view key;
    T M::*member;
    Presence presence;
};

template <class Codec = DefaultCodec, class M, class T>
constexpr Field<M, T, Codec> required(std::string_view name, T M::*member, std::string_view key = {}) {
    return {name, key.empty() ? name : key, member, Presence::required};
}

template <class Codec = DefaultCodec, class M, class T>
constexpr Field<M, T, Codec> optional(std::string_view name, T M::*member, std::string_view key = {}) {
    return {name, key.empty() ? name : key, member, Presence::optional};
}

template <class Codec = DefaultCodec, class M, class T>
constexpr Field<M, T, Codec> defaulted(std::string_view name, T M::*member, std::string_view key = {}) {
    return {name, key.empty() ? name : key, member, Presence::defaulted};
}

}  // namespace tandrell::core::models
