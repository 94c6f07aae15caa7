#pragma once

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace tandrell::core::models {

// A list of immutable elements that its copies share: a copy costs one pointer, and a change makes a new list
// that still shares every element it left alone, so earlier copies stay as they were. Meant for the large
// lists of a published state (a thread of thousands of messages), where each change touches a few elements.
// Lists compare element by element, in order; an element both lists share is equal without a look inside.
template <class T>
class SharedList {
public:
    using value_type = T;
    using Element = std::shared_ptr<const T>;
    using size_type = std::size_t;

    class const_iterator {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = T;
        using difference_type = std::ptrdiff_t;
        using pointer = const T*;
        using reference = const T&;

        const_iterator() = default;
        reference operator*() const { return **at_; }
        pointer operator->() const { return at_->get(); }
        reference operator[](difference_type n) const { return *at_[n]; }
        const_iterator& operator++() { return ++at_, *this; }
        const_iterator operator++(int) { return const_iterator(at_++); }
        const_iterator& operator--() { return --at_, *this; }
        const_iterator operator--(int) { return const_iterator(at_--); }
        const_iterator& operator+=(difference_type n) { return at_ += n, *this; }
        const_iterator& operator-=(difference_type n) { return at_ -= n, *this; }
        friend const_iterator operator+(const_iterator it, difference_type n) { return it += n; }
        friend const_iterator operator+(difference_type n, const_iterator it) { return it += n; }
        friend const_iterator operator-(const_iterator it, difference_type n) { return it -= n; }
        friend difference_type operator-(const const_iterator& a, const const_iterator& b) {
            return a.at_ - b.at_;
        }
        friend auto operator<=>(const const_iterator&, const const_iterator&) = default;

    private:
        friend class SharedList;
        using Base = typename std::vector<Element>::const_iterator;
        explicit const_iterator(Base at) : at_(at) {}
        Base at_{};
    };
    using iterator = const_iterator;
    using const_reverse_iterator = std::reverse_iterator<const_iterator>;

    SharedList() = default;
    SharedList(std::initializer_list<T> items) : SharedList(std::vector<T>(items)) {}
    // Takes the values over as the list's elements.
    SharedList(
        std::vector<T> items) {  // NOLINT(google-explicit-constructor): a list stands where a vector did
        if (items.empty()) {
            return;
        }
        auto elements = std::make_shared<std::vector<Element>>();
        elements->reserve(items.size());
        for (T& item : items) {
            elements->push_back(std::make_shared<const T>(std::move(item)));
        }
        items_ = std::move(elements);
    }

    size_type size() const { return items_ ? items_->size() : 0; }
    bool empty() const { return size() == 0; }
    const T& operator[](size_type index) const { return *(*items_)[index]; }
    const T& at(size_type index) const {
        if (index >= size()) {
            throw std::out_of_range("SharedList::at: no such index");
        }
        return (*this)[index];
    }
    const T& front() const { return (*this)[0]; }
    const T& back() const { return (*this)[size() - 1]; }
    const_iterator begin() const { return const_iterator(items_ ? items_->cbegin() : Base()); }
    const_iterator end() const { return const_iterator(items_ ? items_->cend() : Base()); }
    const_reverse_iterator rbegin() const { return const_reverse_iterator(end()); }
    const_reverse_iterator rend() const { return const_reverse_iterator(begin()); }

    // The shared element itself: two lists hold the same message when these are the same pointer.
    const Element& element(size_type index) const { return (*items_)[index]; }
    // Whether both are copies of one list, unchanged since.
    bool sharesElementsWith(const SharedList& other) const { return items_ == other.items_; }

    void push_back(T value) { own().push_back(std::make_shared<const T>(std::move(value))); }
    void insert(const_iterator place, T value) {
        const auto offset = place - begin();
        auto& elements = own();
        elements.insert(elements.begin() + offset, std::make_shared<const T>(std::move(value)));
    }
    void set(size_type index, T value) { own()[index] = std::make_shared<const T>(std::move(value)); }
    void erase(const_iterator place) {
        const auto offset = place - begin();
        auto& elements = own();
        elements.erase(elements.begin() + offset);
    }
    void clear() { items_.reset(); }
    void reserve(size_type count) { own().reserve(count); }

    // Removes the elements `remove` holds true for; the others stay shared. Returns how many went.
    template <class Remove>
    size_type eraseIf(Remove remove) {
        if (std::none_of(begin(), end(), remove)) {
            return 0;
        }
        return std::erase_if(own(), [&remove](const Element& element) { return remove(*element); });
    }

    // Gives each element whose `change` answers a new value that value; the elements it answers none for stay
    // shared. `change` takes `const T&` and answers std::optional<T>. Returns how many changed.
    template <class Change>
    size_type update(Change change) {
        size_type changed = 0;
        for (size_type i = 0; i < size(); ++i) {
            std::optional<T> next = change((*this)[i]);
            if (next) {
                set(i, std::move(*next));
                ++changed;
            }
        }
        return changed;
    }

    std::vector<T> toVector() const { return std::vector<T>(begin(), end()); }

    bool operator==(const SharedList& other) const {
        if (items_ == other.items_) {
            return true;
        }
        if (size() != other.size()) {
            return false;
        }
        for (size_type i = 0; i < size(); ++i) {
            const Element& a = element(i);
            const Element& b = other.element(i);
            if (a != b && !(*a == *b)) {
                return false;
            }
        }
        return true;
    }

private:
    using Base = typename std::vector<Element>::const_iterator;

    // The element pointers for a change: copied first unless no other list shares them.
    std::vector<Element>& own() {
        if (!items_) {
            items_ = std::make_shared<std::vector<Element>>();
        } else if (items_.use_count() > 1) {
            items_ = std::make_shared<std::vector<Element>>(*items_);
        }
        return *items_;
    }

    std::shared_ptr<std::vector<Element>> items_;
};

// As std::erase_if for a vector.
template <class T, class Remove>
std::size_t erase_if(SharedList<T>& list, Remove remove) {
    return list.eraseIf(std::move(remove));
}

}  // namespace tandrell::core::models
