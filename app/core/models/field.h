#pragma once

#include <string_view>

namespace tandrell::core::models {

// How a missing or null member reads: a required field fails, an optional one (a std::optional member) holds
// no value, a defaulted one keeps the value the model declares for it (its kind's zero unless the model says
// otherwise). A transient field has no member at all: it is neither read nor written, yet it counts for
// equality, the hash and the text form (a session's tokens, kept elsewhere).
enum class Presence { required, optional, defaulted, transient };

// Codec tags: the value kind's own JSON form, a server date through UtcDateTimeConverter, a stored date
// written with its UTC offset, text (or a list of texts) that the text form masks, text that the text form
// leaves out altogether, or a JSON object kept as it is. A model may also name a codec of its own (a type
// with read, write, text and hash, defined before the model's WireModel is instantiated).
struct DefaultCodec {};
struct UtcDateCodec {};
struct ZonedDateCodec {};
struct SecretCodec {};
struct UnlistedSecretCodec {};
struct JsonObjectCodec {};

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

template <class Codec = DefaultCodec, class M, class T>
constexpr Field<M, T, Codec> transient(std::string_view name, T M::*member) {
    return {name, {}, member, Presence::transient};
}

}  // namespace tandrell::core::models
