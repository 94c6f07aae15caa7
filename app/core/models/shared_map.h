#pragma once

#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace tandrell::core::models {

// A map in insertion order whose immutable values its copies share: a copy costs one pointer, and a change
// makes a new map that still shares every value it left alone, so earlier copies stay as they were. Meant
// for the large maps of a published state (a thousand conversations), where each change touches one entry.
// Maps compare entry by entry whatever their order; a value both maps share is equal without a look inside.
template <class K, class V>
class SharedMap {
    struct Entry;
    using Entries = std::vector<Entry>;

public:
    using key_type = K;
    using mapped_type = V;
    using Value = std::shared_ptr<const V>;
    using value_type = std::pair<const K&, const V&>;

    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = SharedMap::value_type;
        using difference_type = std::ptrdiff_t;
        using reference = value_type;

        const_iterator() = default;
        value_type operator*() const { return {at_->key, *at_->value}; }
        struct Arrow {
            value_type entry;
            const value_type* operator->() const { return &entry; }
        };
        Arrow operator->() const { return Arrow{**this}; }
        const_iterator& operator++() { return ++at_, *this; }
        const_iterator operator++(int) { return const_iterator(at_++); }
        bool operator==(const const_iterator&) const = default;

    private:
        friend class SharedMap;
        using Base = typename Entries::const_iterator;
        explicit const_iterator(Base at) : at_(at) {}
        Base at_{};
    };

    SharedMap() = default;
    SharedMap(std::initializer_list<std::pair<K, V>> entries) {
        for (const auto& [key, value] : entries) {
            insertOrAssign(key, value);
        }
    }

    std::size_t size() const { return entries_ ? entries_->size() : 0; }
    bool empty() const { return size() == 0; }
    const_iterator begin() const { return const_iterator(entries_ ? entries_->cbegin() : Base()); }
    const_iterator end() const { return const_iterator(entries_ ? entries_->cend() : Base()); }

    const V* find(const K& key) const {
        const Entry* entry = entryOf(key);
        return entry ? entry->value.get() : nullptr;
    }
    // The shared value itself: two maps hold the same entry when these are the same pointer.
    const Value* shared(const K& key) const {
        const Entry* entry = entryOf(key);
        return entry ? &entry->value : nullptr;
    }
    bool contains(const K& key) const { return entryOf(key) != nullptr; }
    const V& at(const K& key) const {
        if (const V* value = find(key)) {
            return *value;
        }
        throw std::out_of_range("SharedMap::at: no such key");
    }
    // Whether both are copies of one map, unchanged since.
    bool sharesEntriesWith(const SharedMap& other) const { return entries_ == other.entries_; }

    // A new key goes last; an existing key keeps its place and takes the new value.
    void insertOrAssign(K key, V value) {
        insertOrAssign(std::move(key), std::make_shared<const V>(std::move(value)));
    }
    void insertOrAssign(K key, Value value) {
        Entries& entries = own();
        for (Entry& entry : entries) {
            if (entry.key == key) {
                entry.value = std::move(value);
                return;
            }
        }
        entries.push_back(Entry{std::move(key), std::move(value)});
    }
    bool erase(const K& key) {
        if (!contains(key)) {
            return false;
        }
        std::erase_if(own(), [&key](const Entry& entry) { return entry.key == key; });
        return true;
    }
    void reserve(std::size_t count) { own().reserve(count); }
    // For keys known to be new.
    void appendUnique(K key, V value) {
        own().push_back(Entry{std::move(key), std::make_shared<const V>(std::move(value))});
    }

    // The places and keys of the entries that are new or hold another value than in `before`, when this map
    // is `before` with entries changed or added at its end; nothing when an entry of `before` went or moved.
    // Values are told apart by identity, so this costs a pointer comparison per entry.
    std::optional<std::vector<std::pair<std::size_t, K>>> changedSince(const SharedMap& before) const {
        std::vector<std::pair<std::size_t, K>> changed;
        if (size() < before.size()) {
            return std::nullopt;
        }
        for (std::size_t i = 0; i < size(); ++i) {
            const Entry& entry = (*entries_)[i];
            if (i < before.size()) {
                const Entry& old = (*before.entries_)[i];
                if (!(old.key == entry.key)) {
                    return std::nullopt;
                }
                if (old.value == entry.value) {
                    continue;
                }
            }
            changed.emplace_back(i, entry.key);
        }
        return changed;
    }

    bool operator==(const SharedMap& other) const {
        if (entries_ == other.entries_) {
            return true;
        }
        if (size() != other.size()) {
            return false;
        }
        for (std::size_t i = 0; i < size(); ++i) {
            const Entry& mine = (*entries_)[i];
            const Entry& theirs = (*other.entries_)[i];
            // Same order is the common case; fall back to a lookup from the first difference.
            if (!(mine.key == theirs.key)) {
                return sameEntriesFrom(other, i);
            }
            if (!sameValue(mine.value, theirs.value)) {
                return false;
            }
        }
        return true;
    }

private:
    struct Entry {
        K key;
        Value value;
    };
    using Base = typename Entries::const_iterator;

    static bool sameValue(const Value& a, const Value& b) { return a == b || *a == *b; }

    const Entry* entryOf(const K& key) const {
        if (entries_) {
            for (const Entry& entry : *entries_) {
                if (entry.key == key) {
                    return &entry;
                }
            }
        }
        return nullptr;
    }

    bool sameEntriesFrom(const SharedMap& other, std::size_t start) const {
        for (std::size_t i = start; i < size(); ++i) {
            const Entry& mine = (*entries_)[i];
            const Value* theirs = other.shared(mine.key);
            if (theirs == nullptr || !sameValue(mine.value, *theirs)) {
                return false;
            }
        }
        return true;
    }

    // The entries for a change: copied first unless no other map shares them.
    Entries& own() {
        if (!entries_) {
            entries_ = std::make_shared<Entries>();
        } else if (entries_.use_count() > 1) {
            entries_ = std::make_shared<Entries>(*entries_);
        }
        return *entries_;
    }

    std::shared_ptr<Entries> entries_;
};

}  // namespace tandrell::core::models
