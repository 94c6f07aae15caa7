#pragma once

#include <cstddef>
#include <initializer_list>
#include <stdexcept>
#include <utility>
#include <vector>

namespace tandrell::core::models {

// A map that keeps its entries in insertion order (the order of the JSON members) and compares entry by
// entry whatever that order. Meant for the small maps of the wire models.
template <class K, class V>
class OrderedMap {
public:
    using key_type = K;
    using mapped_type = V;
    using value_type = std::pair<K, V>;
    using const_iterator = typename std::vector<value_type>::const_iterator;

    OrderedMap() = default;
    OrderedMap(std::initializer_list<value_type> entries) {
        for (const auto& entry : entries) {
            insertOrAssign(entry.first, entry.second);
        }
    }

    const_iterator begin() const { return entries_.begin(); }
    const_iterator end() const { return entries_.end(); }
    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }

    const V* find(const K& key) const {
        for (const auto& entry : entries_) {
            if (entry.first == key) {
                return &entry.second;
            }
        }
        return nullptr;
    }
    bool contains(const K& key) const { return find(key) != nullptr; }
    const V& at(const K& key) const {
        if (const V* value = find(key)) {
            return *value;
        }
        throw std::out_of_range("OrderedMap::at: no such key");
    }

    // A new key goes last; an existing key keeps its place and takes the new value.
    void insertOrAssign(K key, V value) {
        for (auto& entry : entries_) {
            if (entry.first == key) {
                entry.second = std::move(value);
                return;
            }
        }
        entries_.emplace_back(std::move(key), std::move(value));
    }
    bool erase(const K& key) {
        for (auto it = entries_.begin(); it != entries_.end(); ++it) {
            if (it->first == key) {
                entries_.erase(it);
                return true;
            }
        }
        return false;
    }
    void reserve(std::size_t count) { entries_.reserve(count); }
    // For keys known to be new (the members of one JSON object).
    void appendUnique(K key, V value) { entries_.emplace_back(std::move(key), std::move(value)); }

    bool operator==(const OrderedMap& other) const {
        if (entries_.size() != other.entries_.size()) {
            return false;
        }
        for (std::size_t i = 0; i < entries_.size(); ++i) {
            // Same order is the common case; fall back to a lookup from the first difference.
            if (entries_[i].first != other.entries_[i].first) {
                return sameEntriesFrom(other, i);
            }
            if (!(entries_[i].second == other.entries_[i].second)) {
                return false;
            }
        }
        return true;
    }

private:
    bool sameEntriesFrom(const OrderedMap& other, std::size_t start) const {
        for (std::size_t i = start; i < entries_.size(); ++i) {
            const V* value = other.find(entries_[i].first);
            if (value == nullptr || !(*value == entries_[i].second)) {
                return false;
            }
        }
        return true;
    }

    std::vector<value_type> entries_;
};

}  // namespace tandrell::core::models
