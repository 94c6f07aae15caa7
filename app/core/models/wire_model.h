#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include "core/models/field.h"
#include "core/models/json.h"
#include "core/models/json_read_exception.h"

namespace tandrell::core::models {

// Base of every wire model M. M lists its fields once in `static constexpr auto describe()`; reading,
// writing, the text form and the hash are driven by that list (core/models/model_codec.h). Each model's
// source file instantiates these members once. A model looks like this:
//
//   struct Pair : WireModel<Pair> {
//       std::string name;
//       std::optional<std::int64_t> rank;
//       static constexpr std::string_view kTypeName = "Pair";
//       static constexpr auto describe() {
//           return std::tuple{required("name", &Pair::name), optional("rank", &Pair::rank)};
//       }
//       bool operator==(const Pair&) const = default;
//   };
//   extern template struct WireModel<Pair>;          // in the header
//   template struct WireModel<Pair>;                 // in the source, after core/models/model_codec.h
// Models that are only built in code and written (kReadable false) have no fromJson.
template <class M, bool kReadable = true>
struct WireModel {
    // Throws JsonReadException when a required member is missing or any member has the wrong kind.
    static M fromJson(const Json& json) requires kReadable;
    Json toJson() const;
    // "Type(field: value, ...)".
    std::string toString() const;
    std::size_t hash() const;

    bool operator==(const WireModel&) const = default;
};

template <class M>
concept WireModelType = std::is_base_of_v<WireModel<M, true>, M> || std::is_base_of_v<WireModel<M, false>, M>;

// A JSON array of M, element by element; a failure names the element ("Cannot read M at [3].name ...").
template <WireModelType M>
std::vector<M> listFromJson(const Json& json) {
    std::vector<M> result;
    std::size_t index = 0;
    try {
        if (!json.is_array()) {
            failRead("array", json);
        }
        result.reserve(json.size());
        for (; index < json.size(); ++index) {
            result.push_back(M::fromJson(json[index]));
        }
    } catch (JsonReadException& e) {
        if (json.is_array()) {
            e.enterIndex(index);
        }
        e.setModelType(M::kTypeName);
        throw;
    }
    return result;
}

// Copy, then assign: `auto muted = with(chat, [](GetChatItem& c) { c.isMuted = true; });`
template <class M, class Change>
M with(M value, Change&& change) {
    std::forward<Change>(change)(value);
    return value;
}

}  // namespace tandrell::core::models

template <tandrell::core::models::WireModelType M>
struct std::hash<M> {
    std::size_t operator()(const M& model) const { return model.hash(); }
};
