/*
 * Reads members out of gateway JSON without trusting their presence or type. Every reader goes
 * through member(), which yields a shared null for a missing key or a non-object, so lookups can
 * be nested without checks in between. Numbers all pass numberAs(), which accepts a value only if
 * T holds it exactly. createdId() is the strict one, for replies that are useless without an id.
 */
#include "platform/gateway/json_fields.h"

#include "platform/gateway/gateway_errors.h"
#include "platform/gateway/jsep.h"
#include "platform/gateway/wire_trace.h"

#include <cmath>
#include <limits>

namespace platform::gateway::fields {
namespace {

template <class T>
std::optional<T> numberAs(const nlohmann::ordered_json& value) {
    using Limits = std::numeric_limits<T>;
    // The library keeps unsigned, signed and real numbers apart, so each is compared in its own
    // type before the cast. For int, 3000000000 arrives unsigned and gives nothing, since it
    // exceeds 2147483647.
    if (value.is_number_unsigned()) {
        const auto v = value.get<std::uint64_t>();
        if (v <= static_cast<std::uint64_t>(Limits::max()))
            return static_cast<T>(v);
    } else if (value.is_number_integer()) {
        const auto v = value.get<std::int64_t>();
        if (v < 0 ? v >= static_cast<std::int64_t>(Limits::min())
                  : static_cast<std::uint64_t>(v) <= static_cast<std::uint64_t>(Limits::max()))
            return static_cast<T>(v);
    } else if (value.is_number_float()) {
        const double v = value.get<double>();
        // min() is exact as a real; the power of two just past max() is too.
        const double low = static_cast<double>(Limits::min());
        // Halving first avoids overflow in T: for int, 2147483647 / 2 + 1 is 1073741824, doubled
        // to 2147483648.0. Comparing with max() itself would not do for 64 bits, where it rounds
        // up to that power of two as a double.
        const double pastHigh = static_cast<double>(Limits::max() / 2 + 1) * 2.0;
        if (std::isfinite(v) && std::trunc(v) == v && v >= low && v < pastHigh)
            return static_cast<T>(v);
    }
    return std::nullopt;
}

}  // namespace

QString text(const nlohmann::ordered_json& object, const char* key) {
    const auto& value = member(object, key);
    return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString();
}

bool flag(const nlohmann::ordered_json& object, const char* key, bool fallback) {
    const auto& value = member(object, key);
    return value.is_boolean() ? value.get<bool>() : fallback;
}

template <class T>
std::optional<T> number(const nlohmann::ordered_json& object, const char* key) {
    return numberAs<T>(member(object, key));
}

template std::optional<int> number<int>(const nlohmann::ordered_json&, const char*);
template std::optional<qint64> number<qint64>(const nlohmann::ordered_json&, const char*);
template std::optional<quint64> number<quint64>(const nlohmann::ordered_json&, const char*);

int integer(const nlohmann::ordered_json& object, const char* key, int fallback) {
    return number<int>(object, key).value_or(fallback);
}

QString id(const nlohmann::ordered_json& object, const char* key) {
    const auto& value = member(object, key);
    return value.is_null() ? QString() : idText(value);
}

const nlohmann::ordered_json& list(const nlohmann::ordered_json& object, const char* key) {
    // Static, because callers get a reference that must outlive this call. A reference to a real
    // member lives only as long as the object passed in.
    static const nlohmann::ordered_json empty = nlohmann::ordered_json::array();
    const auto& value = member(object, key);
    return value.is_array() ? value : empty;
}

const nlohmann::ordered_json& member(const nlohmann::ordered_json& object, const char* key) {
    static const nlohmann::ordered_json none;
    if (!object.is_object())
        return none;
    const auto it = object.find(key);
    return it != object.end() ? *it : none;
}

quint64 createdId(const nlohmann::ordered_json& reply, const char* request) {
    if (const auto id = number<quint64>(member(reply, "data"), "id"))
        return *id;
    const QString fault = QString("the gateway's answer to \"%1\" holds no numeric \"data\".\"id\"")
                              .arg(QString::fromLatin1(request));
    qCWarning(lcGateway).noquote() << fault;
    throw GatewayProtocolError(fault);
}

}  // namespace platform::gateway::fields
