#pragma once

// The JSON form of each value kind a model field can hold. Included by model sources only.

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/models/call_status.h"
#include "core/models/field.h"
#include "core/models/hashing.h"
#include "core/models/json.h"
#include "core/models/json_read_exception.h"
#include "core/models/json_value.h"
#include "core/models/ordered_map.h"
#include "core/models/shared_list.h"
#include "core/models/shared_map.h"
#include "core/models/wire_model.h"
#include "core/util/date_time.h"
#include "core/util/utc_date_time_converter.h"
#include "platform/json/bounded_json.h"

namespace tandrell::core::models {

template <class T>
struct JsonCodec;

template <>
struct JsonCodec<std::string> {
    static constexpr std::string_view kKind = "text";
    static std::string read(const Json& json) {
        if (!json.is_string()) {
            failRead(kKind, json);
        }
        return json.get_ref<const std::string&>();
    }
    static Json write(const std::string& value) { return value; }
    static void text(const std::string& value, std::string& out) { out += value; }
    static std::size_t hash(const std::string& value) { return std::hash<std::string>{}(value); }
};

template <>
struct JsonCodec<std::int64_t> {
    static constexpr std::string_view kKind = "integer";
    // Any number; a fraction is cut toward zero.
    static std::int64_t read(const Json& json) {
        switch (json.type()) {
            case Json::value_t::number_integer:
                return json.get<std::int64_t>();
            case Json::value_t::number_unsigned: {
                const auto value = json.get<std::uint64_t>();
                if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
                    throw JsonReadException(std::string(kKind), "a number out of range");
                }
                return static_cast<std::int64_t>(value);
            }
            case Json::value_t::number_float: {
                const double value = std::trunc(json.get<double>());
                // 2^63 itself is out of range; every double below it converts exactly.
                if (!(value >= -9223372036854775808.0 && value < 9223372036854775808.0)) {
                    throw JsonReadException(std::string(kKind), "a number out of range");
                }
                return static_cast<std::int64_t>(value);
            }
            default:
                failRead(kKind, json);
        }
    }
    static Json write(std::int64_t value) { return value; }
    static void text(std::int64_t value, std::string& out) { out += std::to_string(value); }
    static std::size_t hash(std::int64_t value) { return std::hash<std::int64_t>{}(value); }
};

template <>
struct JsonCodec<double> {
    static constexpr std::string_view kKind = "number";
    static double read(const Json& json) {
        if (!json.is_number()) {
            failRead(kKind, json);
        }
        return json.get<double>();
    }
    static Json write(double value) { return value; }
    static void text(double value, std::string& out) { out += realText(value); }
    static std::size_t hash(double value) { return std::hash<double>{}(value == 0.0 ? 0.0 : value); }
};

template <>
struct JsonCodec<bool> {
    static constexpr std::string_view kKind = "boolean";
    static bool read(const Json& json) {
        if (!json.is_boolean()) {
            failRead(kKind, json);
        }
        return json.get<bool>();
    }
    static Json write(bool value) { return value; }
    static void text(bool value, std::string& out) { out += value ? "true" : "false"; }
    static std::size_t hash(bool value) { return value ? 0x7401 : 0x6600; }
};

inline std::size_t hashDate(const DateTime& value) {
    return hashCombine(std::hash<std::int64_t>{}(value.microsecondsSinceEpoch()), value.isUtc() ? 1 : 0);
}

// Plain ISO-8601: the value keeps the zone of its text and is written back unchanged.
template <>
struct JsonCodec<DateTime> {
    static constexpr std::string_view kKind = "ISO-8601 date text";
    static DateTime read(const Json& json) {
        if (!json.is_string()) {
            failRead(kKind, json);
        }
        const auto date = DateTime::parseIso8601(json.get_ref<const std::string&>());
        if (!date) {
            throw JsonReadException(std::string(kKind), "text in another format");
        }
        return *date;
    }
    static Json write(const DateTime& value) { return value.toIso8601(); }
    static void text(const DateTime& value, std::string& out) { out += value.toString(); }
    static std::size_t hash(const DateTime& value) { return hashDate(value); }
};

// Plain ISO-8601 for a date this client stores: a local date is written with its UTC offset and read back
// as local time at that instant, so a repeated hour cannot shift it; "Z" is UTC, and text without a zone
// (written by earlier versions) is local wall-clock time as before.
struct ZonedDateJsonCodec : JsonCodec<DateTime> {
    static DateTime read(const Json& json) {
        if (!json.is_string()) {
            failRead(kKind, json);
        }
        const auto date = DateTime::parseIso8601(json.get_ref<const std::string&>(), DateTime::Unzoned::local,
                                                 DateTime::Offset::local);
        if (!date) {
            throw JsonReadException(std::string(kKind), "text in another format");
        }
        return *date;
    }
    static Json write(const DateTime& value) { return value.toZonedIso8601(); }
};

// A server date through UtcDateTimeConverter.
struct UtcDateJsonCodec {
    static constexpr std::string_view kKind = "ISO-8601 date text";
    static DateTime read(const Json& json) {
        if (!json.is_string()) {
            failRead(kKind, json);
        }
        try {
            return UtcDateTimeConverter::fromJson(json.get_ref<const std::string&>());
        } catch (const DateFormatException&) {
            throw JsonReadException(std::string(kKind), "text in another format");
        }
    }
    static Json write(const DateTime& value) { return UtcDateTimeConverter::toJson(value); }
    static void text(const DateTime& value, std::string& out) { out += value.toString(); }
    static std::size_t hash(const DateTime& value) { return hashDate(value); }
};

// Copying, comparing and printing a JSON value recurse. Outside text is parsed no deeper than
// platform::json::kMaxDepth; a value built in code is held to the same limit.
inline void requireBoundedDepth(const Json& json) {
    if (!platform::json::withinDepth(json)) {
        throw JsonReadException(
            "JSON value nested at most " + std::to_string(platform::json::kMaxDepth) + " deep",
            "deeper nesting");
    }
}

template <>
struct JsonCodec<JsonValue> {
    static constexpr std::string_view kKind = "JSON value";
    static JsonValue read(const Json& json) {
        requireBoundedDepth(json);
        return JsonValue(json);
    }
    static Json write(const JsonValue& value) { return value.json(); }
    static void text(const JsonValue& value, std::string& out) { JsonValue::appendText(value.json(), out); }
    static std::size_t hash(const JsonValue& value) { return JsonValue::deepHash(value.json()); }
};

// A JSON object kept as it is (a command's parameters).
struct JsonObjectJsonCodec {
    static constexpr std::string_view kKind = "object";
    static Json read(const Json& json) {
        if (!json.is_object()) {
            failRead(kKind, json);
        }
        requireBoundedDepth(json);
        return json;
    }
    static Json write(const Json& value) { return value; }
    static void text(const Json& value, std::string& out) { JsonValue::appendText(value, out); }
    static std::size_t hash(const Json& value) { return JsonValue::deepHash(value); }
};

// By value name ("idle", "ringing", ...); the text form is "CallStatus." and the name.
template <>
struct JsonCodec<CallStatus> {
    static constexpr std::string_view kKind = "CallStatus name";
    static CallStatus read(const Json& json) { return callStatusFromJson(json); }
    static Json write(CallStatus value) { return callStatusToJson(value); }
    static void text(CallStatus value, std::string& out) { out += toString(value); }
    static std::size_t hash(CallStatus value) { return std::hash<int>{}(static_cast<int>(value)); }
};

// An element of a collection that may be null (a map entry without a picture).
template <class T>
struct JsonCodec<std::optional<T>> {
    static constexpr std::string_view kKind = JsonCodec<T>::kKind;
    static std::optional<T> read(const Json& json) {
        if (json.is_null()) {
            return std::nullopt;
        }
        return JsonCodec<T>::read(json);
    }
    static Json write(const std::optional<T>& value) { return value ? JsonCodec<T>::write(*value) : Json(); }
    static void text(const std::optional<T>& value, std::string& out) {
        if (value) {
            JsonCodec<T>::text(*value, out);
        } else {
            out += "null";
        }
    }
    static std::size_t hash(const std::optional<T>& value) {
        return value ? JsonCodec<T>::hash(*value) : 0x4e;
    }
};

// A list read and written element by element with the element codec, keeping the order.
template <class T, class ElementCodec>
struct ListCodec {
    static constexpr std::string_view kKind = "array";
    static std::vector<T> read(const Json& json) {
        if (!json.is_array()) {
            failRead(kKind, json);
        }
        std::vector<T> result;
        result.reserve(json.size());
        std::size_t index = 0;
        for (const auto& element : json) {
            try {
                result.push_back(ElementCodec::read(element));
            } catch (JsonReadException& e) {
                e.enterIndex(index);
                throw;
            }
            ++index;
        }
        return result;
    }
    // Any list of T in order (a vector, a SharedList).
    template <class List>
    static Json write(const List& value) {
        Json array = Json::array();
        auto& elements = array.get_ref<Json::array_t&>();
        elements.reserve(value.size());
        for (const auto& element : value) {
            elements.push_back(ElementCodec::write(element));
        }
        return array;
    }
    template <class List>
    static void text(const List& value, std::string& out) {
        out += '[';
        for (std::size_t i = 0; i < value.size(); ++i) {
            if (i) {
                out += ", ";
            }
            ElementCodec::text(value[i], out);
        }
        out += ']';
    }
    template <class List>
    static std::size_t hash(const List& value) {
        std::size_t seed = 0x4c;
        for (const auto& element : value) {
            seed = hashCombine(seed, ElementCodec::hash(element));
        }
        return seed;
    }
};

template <class T>
struct JsonCodec<std::vector<T>> : ListCodec<T, JsonCodec<T>> {};

template <class T>
struct JsonCodec<SharedList<T>> : ListCodec<T, JsonCodec<T>> {
    static SharedList<T> read(const Json& json) {
        return SharedList<T>(ListCodec<T, JsonCodec<T>>::read(json));
    }
};

// Map keys: text keys are the member names; integer keys are member names in decimal.
template <class K>
struct MapKey;

template <>
struct MapKey<std::string> {
    static const std::string& read(const std::string& name) { return name; }
    static const std::string& write(const std::string& key) { return key; }
};

template <>
struct MapKey<std::int64_t> {
    // Throws JsonReadException when the name is not a decimal integer.
    static std::int64_t read(const std::string& name);
    static std::string write(std::int64_t key) { return std::to_string(key); }
};

// Any map of K to V in its order (an OrderedMap, a SharedMap).
template <class K, class V, class Map>
struct MapCodec {
    static constexpr std::string_view kKind = "object";
    static Map read(const Json& json) {
        if (!json.is_object()) {
            failRead(kKind, json);
        }
        Map result;
        result.reserve(json.size());
        // Member names are unique, but two decimal names can name one integer ("7", "+7"): the later value
        // wins and the first place stays, found through an index so that a large map reads in linear time.
        std::unordered_map<K, std::size_t> places;
        std::vector<std::pair<K, V>> entries;
        for (const auto& [name, value] : json.get_ref<const Json::object_t&>()) {
            auto key = MapKey<K>::read(name);
            try {
                if constexpr (std::is_same_v<K, std::string>) {
                    result.appendUnique(std::move(key), JsonCodec<V>::read(value));
                } else if (const auto [place, added] = places.try_emplace(key, entries.size()); added) {
                    entries.emplace_back(std::move(key), JsonCodec<V>::read(value));
                } else {
                    entries[place->second].second = JsonCodec<V>::read(value);
                }
            } catch (JsonReadException& e) {
                e.enterMapEntry(name);
                throw;
            }
        }
        for (auto& [key, value] : entries) {
            result.appendUnique(std::move(key), std::move(value));
        }
        return result;
    }
    static Json write(const Map& value) {
        Json object = Json::object();
        auto& members = object.get_ref<Json::object_t&>();
        members.reserve(value.size());
        for (const auto& [key, element] : value) {
            members.Json::object_t::Container::emplace_back(MapKey<K>::write(key),
                                                            JsonCodec<V>::write(element));
        }
        return object;
    }
    static void text(const Map& value, std::string& out) {
        out += '{';
        bool first = true;
        for (const auto& [key, element] : value) {
            out += first ? "" : ", ";
            first = false;
            JsonCodec<K>::text(key, out);
            out += ": ";
            JsonCodec<V>::text(element, out);
        }
        out += '}';
    }
    static std::size_t hash(const Map& value) {
        // A sum, so that the entry order does not count.
        std::size_t sum = 0x4d;
        for (const auto& [key, element] : value) {
            sum += hashCombine(JsonCodec<K>::hash(key), JsonCodec<V>::hash(element));
        }
        return sum;
    }
};

template <class K, class V>
struct JsonCodec<OrderedMap<K, V>> : MapCodec<K, V, OrderedMap<K, V>> {};

template <class K, class V>
struct JsonCodec<SharedMap<K, V>> : MapCodec<K, V, SharedMap<K, V>> {};

template <WireModelType M>
struct JsonCodec<M> {
    static constexpr std::string_view kKind = "object";
    static M read(const Json& json) { return M::fromJson(json); }
    static Json write(const M& value) { return value.toJson(); }
    static void text(const M& value, std::string& out) { out += value.toString(); }
    static std::size_t hash(const M& value) { return value.hash(); }
};

// Text whose text form is a mask: tokens never reach a log line.
struct SecretTextJsonCodec : JsonCodec<std::string> {
    static void text(const std::string&, std::string& out) { out += kSecretMask; }
};

// Text that the text form leaves out, name and all (a call's pin).
struct UnlistedSecretTextJsonCodec : SecretTextJsonCodec {
    static constexpr bool kUnlisted = true;
};

// A codec that a model names itself in place of a tag.
template <class C>
concept OwnCodec = requires(const Json& json) {
    C::read(json);
};

template <class Codec>
constexpr bool listedInTextForm() {
    if constexpr (requires { Codec::kUnlisted; }) {
        return !Codec::kUnlisted;
    } else {
        return true;
    }
}

template <class Tag, class T>
struct CodecFor {
    using type = JsonCodec<T>;
};
template <OwnCodec Tag, class T>
struct CodecFor<Tag, T> {
    using type = Tag;
};
template <class T>
struct CodecFor<UtcDateCodec, T> {
    using type = UtcDateJsonCodec;
};
template <>
struct CodecFor<ZonedDateCodec, DateTime> {
    using type = ZonedDateJsonCodec;
};
template <>
struct CodecFor<JsonObjectCodec, Json> {
    using type = JsonObjectJsonCodec;
};
template <>
struct CodecFor<UnlistedSecretCodec, std::string> {
    using type = UnlistedSecretTextJsonCodec;
};
template <>
struct CodecFor<SecretCodec, std::string> {
    using type = SecretTextJsonCodec;
};
template <>
struct CodecFor<SecretCodec, std::vector<std::string>> {
    using type = ListCodec<std::string, SecretTextJsonCodec>;
};

}  // namespace tandrell::core::models
