#pragma once

#include "core/models/json.h"
#include "core/models/ordered_map.h"
#include "platform/http/response.h"

#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tandrell::core {

// A success response whose result has another shape than the operation expects. Names the key and
// the expected kind, never the value.
class ResultShapeError : public std::runtime_error {
public:
    ResultShapeError(const std::string& key, const std::string& expected);
};

using models::Json;

// The member "data" of the body (null when absent); the body itself must be a JSON object.
const Json& dataOf(const platform::http::Response& response);

const Json& requireObject(const Json& value, const std::string& key);
const Json& requireArray(const Json& value, const std::string& key);
std::int64_t requireInteger(const Json& value, const std::string& key);
// The member `member` of an object `value` (named `key`), which must be a text.
std::string requireTextMember(const Json& value, const std::string& key, const char* member);
// Text or nothing.
std::optional<std::string> optionalTextMember(const Json& value, const std::string& key, const char* member);

template <class M>
std::vector<M> readList(const Json& value, const std::string& key) {
    std::vector<M> out;
    for (const Json& element : requireArray(value, key)) {
        out.push_back(M::fromJson(element));
    }
    return out;
}

// Members in the order the server wrote them.
template <class M>
models::OrderedMap<std::string, M> readMap(const Json& value, const std::string& key) {
    models::OrderedMap<std::string, M> out;
    for (const auto& [name, member] : requireObject(value, key).items()) {
        out.appendUnique(name, M::fromJson(member));
    }
    return out;
}

}  // namespace tandrell::core
