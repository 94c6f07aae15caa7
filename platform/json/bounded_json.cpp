#include "platform/json/bounded_json.h"

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace platform::json {
namespace {

using Json = nlohmann::ordered_json;
using Members = Json::object_t::Container;

// Objects up to this size find a repeated member name by looking through them; larger ones keep an index.
constexpr std::size_t kIndexedFrom = 32;

// Builds the document as the parser reads it. Unlike the library's own builder it refuses to open a
// container past kMaxDepth, and it finds repeated member names through an index, so that an object of n
// members takes n steps instead of n²/2 name comparisons. A repeated name keeps its first place and takes
// the last value, as the library's builder does.
class BoundedBuilder {
public:
    explicit BoundedBuilder(Json& root) : root_(root) {}

    const std::string& failure() const { return failure_; }

    bool null() { return put(nullptr) != nullptr; }
    bool boolean(bool value) { return put(value) != nullptr; }
    bool number_integer(Json::number_integer_t value) { return put(value) != nullptr; }
    bool number_unsigned(Json::number_unsigned_t value) { return put(value) != nullptr; }
    bool number_float(Json::number_float_t value, const std::string&) { return put(value) != nullptr; }
    bool string(std::string& value) { return put(std::move(value)) != nullptr; }
    bool binary(Json::binary_t&) { return fail("binary values are not JSON"); }

    bool start_object(std::size_t) { return open(Json::object()); }
    bool start_array(std::size_t) { return open(Json::array()); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }

    bool key(std::string& name) {
        slot_ = &frames_.back().slotFor(std::move(name));
        return true;
    }

    bool parse_error(std::size_t position, const std::string&, const nlohmann::json::exception&) {
        return fail("invalid JSON at byte " + std::to_string(position));
    }

private:
    struct Frame {
        Json* container;
        std::unordered_map<std::string, std::size_t> index;  // filled once the object is large

        Json& slotFor(std::string name) {
            Members& members = container->get_ref<Json::object_t&>();
            if (members.size() < kIndexedFrom) {
                for (auto& member : members) {
                    if (member.first == name) {
                        return member.second;
                    }
                }
            } else {
                if (index.empty()) {
                    for (std::size_t at = 0; at < members.size(); ++at) {
                        index.emplace(members[at].first, at);
                    }
                }
                const auto [found, added] = index.try_emplace(name, members.size());
                if (!added) {
                    return members[found->second].second;
                }
            }
            members.emplace_back(std::move(name), nullptr);
            return members.back().second;
        }
    };

    // Places a value where the parser stands; the pointer stays valid while the value is the innermost
    // open container, since nothing is added to its parent meanwhile.
    Json* put(Json value) {
        if (frames_.empty()) {
            root_ = std::move(value);
            return &root_;
        }
        Json& container = *frames_.back().container;
        if (container.is_array()) {
            auto& elements = container.get_ref<Json::array_t&>();
            elements.push_back(std::move(value));
            return &elements.back();
        }
        *slot_ = std::move(value);
        return slot_;
    }

    bool open(Json empty) {
        if (frames_.size() >= static_cast<std::size_t>(kMaxDepth)) {
            return fail("JSON nested deeper than " + std::to_string(kMaxDepth) + " levels");
        }
        frames_.push_back({put(std::move(empty)), {}});
        return true;
    }

    bool close() {
        frames_.pop_back();
        return true;
    }

    bool fail(std::string message) {
        if (failure_.empty()) {
            failure_ = std::move(message);
        }
        return false;
    }

    Json& root_;
    std::vector<Frame> frames_;
    Json* slot_ = nullptr;
    std::string failure_;
};

}  // namespace

nlohmann::ordered_json parse(std::string_view text) {
    Json root;
    BoundedBuilder builder(root);
    if (!Json::sax_parse(text.begin(), text.end(), &builder)) {
        throw ParseError(builder.failure().empty() ? "invalid JSON" : builder.failure());
    }
    return root;
}

bool withinDepth(const nlohmann::ordered_json& value, int limit) {
    std::vector<std::pair<const nlohmann::ordered_json*, int>> pending{{&value, 0}};
    while (!pending.empty()) {
        auto [node, depth] = pending.back();
        pending.pop_back();
        if (!node->is_structured()) {
            continue;
        }
        if (depth + 1 > limit) {
            return false;
        }
        for (const auto& child : *node) {
            pending.emplace_back(&child, depth + 1);
        }
    }
    return true;
}

}  // namespace platform::json
