#pragma once

// The field-list driven reading, writing, text form and hash of wire models. Included by model sources only;
// each source instantiates WireModel<M> for its model.

#include <cstddef>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>

#include "core/models/json_codec.h"

namespace tandrell::core::models {
namespace detail {

template <class T>
struct OptionalInner {
    using type = T;
};
template <class T>
struct OptionalInner<std::optional<T>> {
    using type = T;
};

// The codec of a field's value (the inner value of an optional field).
template <class F>
using FieldCodec =
    typename CodecFor<typename F::CodecTag, typename OptionalInner<typename F::Member>::type>::type;

// Members are looked up in field order first: the server writes them in that order, which makes a read
// linear.
class MemberFinder {
public:
    explicit MemberFinder(const Json::object_t& members) : members_(members) {}  // indexed as a vector

    const Json* find(std::string_view key) {
        const std::size_t count = members_.size();
        if (next_ < count && members_[next_].first == key) {
            return &members_[next_++].second;
        }
        for (std::size_t i = 0; i < count; ++i) {
            if (members_[i].first == key) {
                next_ = i + 1;
                return &members_[i].second;
            }
        }
        return nullptr;
    }

private:
    const Json::object_t::Container& members_;
    std::size_t next_ = 0;
};

// `model` starts as the model's declared initial value, which a defaulted or transient field keeps.
template <class M, class F>
void readField(M& model, const F& field, MemberFinder& finder) {
    using Codec = FieldCodec<F>;
    if (field.presence == Presence::transient) {
        return;
    }
    const Json* member = finder.find(field.key);
    const bool absent = member == nullptr || member->is_null();
    auto& target = model.*(field.member);
    try {
        if (absent) {
            if (field.presence == Presence::required) {
                throw JsonReadException(std::string(Codec::kKind), member ? "null" : "nothing");
            }
            if (field.presence == Presence::optional) {
                target = {};
            }
            return;
        }
        target = Codec::read(*member);
    } catch (JsonReadException& e) {
        e.enterKey(field.key);
        throw;
    }
}

template <class M, class F>
void writeField(const M& model, const F& field, Json::object_t& members) {
    using Codec = FieldCodec<F>;
    if (field.presence == Presence::transient) {
        return;
    }
    const auto& value = model.*(field.member);
    Json json;
    if constexpr (std::is_same_v<typename F::Member, typename OptionalInner<typename F::Member>::type>) {
        json = Codec::write(value);
    } else if (value) {
        json = Codec::write(*value);
    }
    members.Json::object_t::Container::emplace_back(std::string(field.key), std::move(json));
}

template <class M, class F>
void appendFieldText(const M& model, const F& field, std::string& out, bool& first) {
    using Codec = FieldCodec<F>;
    if constexpr (!listedInTextForm<Codec>()) {
        return;
    }
    out += first ? "" : ", ";
    first = false;
    const auto& value = model.*(field.member);
    out += field.name;
    out += ": ";
    if constexpr (std::is_same_v<typename F::Member, typename OptionalInner<typename F::Member>::type>) {
        Codec::text(value, out);
    } else if (value) {
        Codec::text(*value, out);
    } else {
        out += "null";
    }
}

template <class M, class F>
std::size_t fieldHash(const M& model, const F& field) {
    using Codec = FieldCodec<F>;
    const auto& value = model.*(field.member);
    if constexpr (std::is_same_v<typename F::Member, typename OptionalInner<typename F::Member>::type>) {
        return Codec::hash(value);
    } else {
        return value ? Codec::hash(*value) : 0x4e;
    }
}

}  // namespace detail

// The JSON object of any type with a field list, also one that is not a WireModel (a value built only in
// code, such as a call phase).
template <class M>
Json fieldsToJson(const M& model) {
    Json json = Json::object();
    auto& members = json.get_ref<Json::object_t&>();
    std::apply(
        [&](const auto&... field) {
            members.reserve(sizeof...(field));
            (detail::writeField(model, field, members), ...);
        },
        M::describe());
    return json;
}

template <class M, bool kReadable>
M WireModel<M, kReadable>::fromJson(const Json& json) requires kReadable {
    try {
        if (!json.is_object()) {
            failRead("object", json);
        }
        M model{};
        detail::MemberFinder finder(json.get_ref<const Json::object_t&>());
        std::apply([&](const auto&... field) { (detail::readField(model, field, finder), ...); },
                   M::describe());
        return model;
    } catch (JsonReadException& e) {
        e.setModelType(M::kTypeName);
        throw;
    }
}

template <class M, bool kReadable>
Json WireModel<M, kReadable>::toJson() const {
    return fieldsToJson(static_cast<const M&>(*this));
}

template <class M, bool kReadable>
std::string WireModel<M, kReadable>::toString() const {
    const auto& model = static_cast<const M&>(*this);
    std::string out(M::kTypeName);
    out += '(';
    bool first = true;
    std::apply([&](const auto&... field) { (detail::appendFieldText(model, field, out, first), ...); },
               M::describe());
    out += ')';
    return out;
}

template <class M, bool kReadable>
std::size_t WireModel<M, kReadable>::hash() const {
    const auto& model = static_cast<const M&>(*this);
    std::size_t seed = std::hash<std::string_view>{}(M::kTypeName);
    std::apply(
        [&](const auto&... field) { ((seed = hashCombine(seed, detail::fieldHash(model, field))), ...); },
        M::describe());
    return seed;
}

}  // namespace tandrell::core::models
