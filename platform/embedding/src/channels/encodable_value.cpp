#include "ue/channels/encodable_value.h"

#include <algorithm>
#include <cmath>

namespace ue {
namespace {

// Three-way comparisons: each pair of values is looked at once, so comparing is linear in the smaller value's
// size whatever it holds. (Two-way `<` on nested containers asks a < b and then b < a at every level, which
// is exponential in the depth.)

template <class T>
int compareScalars(const T& a, const T& b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

// NaN after every number, all NaNs alike: a total order, so a NaN key cannot take another key's place.
int compareReals(double a, double b) {
    const bool aNaN = std::isnan(a);
    const bool bNaN = std::isnan(b);
    if (aNaN || bNaN) {
        return compareScalars(aNaN, bNaN);
    }
    return compareScalars(a, b);
}

int compareValues(const EncodableValue& a, const EncodableValue& b);

template <class T, class Compare>
int compareSequences(const std::vector<T>& a, const std::vector<T>& b, Compare compare) {
    const size_t common = std::min(a.size(), b.size());
    for (size_t i = 0; i < common; ++i) {
        if (const int order = compare(a[i], b[i]); order != 0) {
            return order;
        }
    }
    return compareScalars(a.size(), b.size());
}

int compareMaps(const EncodableMap& a, const EncodableMap& b) {
    auto left = a.begin();
    auto right = b.begin();
    for (; left != a.end() && right != b.end(); ++left, ++right) {
        if (const int order = compareValues(left->first, right->first); order != 0) {
            return order;
        }
        if (const int order = compareValues(left->second, right->second); order != 0) {
            return order;
        }
    }
    return compareScalars(a.size(), b.size());
}

struct SameKindCompare {
    const EncodableValue& other;

    int operator()(std::monostate) const { return 0; }
    int operator()(double value) const { return compareReals(value, std::get<double>(other)); }
    int operator()(const std::vector<double>& items) const {
        return compareSequences(items, std::get<std::vector<double>>(other), compareReals);
    }
    int operator()(const EncodableList& items) const {
        return compareSequences(items, std::get<EncodableList>(other), compareValues);
    }
    int operator()(const EncodableMap& entries) const {
        return compareMaps(entries, std::get<EncodableMap>(other));
    }
    template <class T>
    int operator()(const T& value) const {
        return compareScalars(value, std::get<T>(other));  // bools, integers, texts, byte and integer lists
    }
};

// Kinds first, in the variant's order (null, bool, int32, int64, double, ...), then values.
int compareValues(const EncodableValue& a, const EncodableValue& b) {
    if (a.index() != b.index()) {
        return compareScalars(a.index(), b.index());
    }
    return std::visit(SameKindCompare{b}, a.variant());
}

}  // namespace

bool EncodableValueLess::operator()(const EncodableValue& a, const EncodableValue& b) const {
    return compareValues(a, b) < 0;
}

int64_t EncodableValue::longValue() const {
    if (const auto* small = std::get_if<int32_t>(this)) {
        return *small;
    }
    return std::get<int64_t>(*this);
}

}  // namespace ue
