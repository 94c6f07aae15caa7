#pragma once

#include <cstddef>
#include <list>
#include <unordered_map>

namespace tandrell::core {

// A set that keeps at most kCapacity elements; adding to a full set drops the oldest element.
template <class T>
class LruSet {
public:
    static constexpr std::size_t kCapacity = 128;

    // Returns false when the element was already there (it then counts as the newest).
    bool add(const T& element) {
        if (const auto found = index_.find(element); found != index_.end()) {
            order_.splice(order_.end(), order_, found->second);
            return false;
        }
        if (order_.size() == kCapacity) {
            index_.erase(order_.front());
            order_.pop_front();
        }
        order_.push_back(element);
        index_.emplace(element, std::prev(order_.end()));
        return true;
    }
    bool contains(const T& element) const { return index_.contains(element); }
    std::size_t size() const { return order_.size(); }

private:
    std::list<T> order_;
    std::unordered_map<T, typename std::list<T>::iterator> index_;
};

}  // namespace tandrell::core
