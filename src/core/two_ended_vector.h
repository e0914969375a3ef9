// two_ended_vector: a contiguous list for elements that mostly leave or arrive at either end, such as the
// children of a widget taken out one by one. A removal at either end costs O(1), one inside moves only the
// shorter side; the room removals leave at the front serves later insertions there and is given back once it
// outgrows the elements. Each element sits in a slot of the storage and keeps it until it is moved; the
// operations that move elements report each with its new slot to a `moved` callback, so an owner that
// remembers slots finds its elements in O(1) (slot - front_slot() is the position).
//
// Threads: as std::vector.
#pragma once

#include <cstddef>
#include <iterator>
#include <stdexcept>
#include <utility>
#include <vector>

namespace stdext {

template<typename T>
class two_ended_vector
{
public:
    using value_type = T;
    using size_type = std::size_t;
    using difference_type = std::ptrdiff_t;
    using reference = T&;
    using const_reference = const T&;
    using iterator = typename std::vector<T>::iterator;
    using const_iterator = typename std::vector<T>::const_iterator;
    using reverse_iterator = std::reverse_iterator<iterator>;
    using const_reverse_iterator = std::reverse_iterator<const_iterator>;

    // The callback of operations whose caller keeps no slots.
    struct ignore_moves
    {
        void operator()(const T&, size_type) const {}
    };

    two_ended_vector() = default;
    template<typename InputIt>
    two_ended_vector(InputIt first, InputIt last) : m_slots(first, last) {}

    iterator begin() { return m_slots.begin() + offset(); }
    iterator end() { return m_slots.end(); }
    const_iterator begin() const { return m_slots.begin() + offset(); }
    const_iterator end() const { return m_slots.end(); }
    const_iterator cbegin() const { return begin(); }
    const_iterator cend() const { return end(); }
    reverse_iterator rbegin() { return reverse_iterator(end()); }
    reverse_iterator rend() { return reverse_iterator(begin()); }
    const_reverse_iterator rbegin() const { return const_reverse_iterator(end()); }
    const_reverse_iterator rend() const { return const_reverse_iterator(begin()); }

    size_type size() const { return m_slots.size() - m_front; }
    bool empty() const { return m_slots.size() == m_front; }
    T& operator[](size_type position) { return m_slots[m_front + position]; }
    const T& operator[](size_type position) const { return m_slots[m_front + position]; }
    T& at(size_type position) { return m_slots[checked(position)]; }
    const T& at(size_type position) const { return m_slots[checked(position)]; }
    T& front() { return m_slots[m_front]; }
    const T& front() const { return m_slots[m_front]; }
    T& back() { return m_slots.back(); }
    const T& back() const { return m_slots.back(); }

    T* data() { return m_slots.data() + m_front; }
    const T* data() const { return m_slots.data() + m_front; }

    // The slot of the first element; an element's position is its slot minus this.
    size_type front_slot() const { return m_front; }
    // True when `slot` holds an element (not the room at the front, not past the end).
    bool holds_slot(size_type slot) const { return slot >= m_front && slot < m_slots.size(); }
    const T& at_slot(size_type slot) const { return m_slots[slot]; }

    void reserve(size_type count) { m_slots.reserve(m_front + count); }
    void clear()
    {
        m_slots.clear();
        m_front = 0;
    }
    // The new elements take the slots 0 to their count - 1.
    template<typename InputIt>
    void assign(InputIt first, InputIt last)
    {
        m_slots.assign(first, last);
        m_front = 0;
    }
    // The element's slot is the last one (size() - 1 + front_slot()); no other element moves.
    void push_back(T value) { m_slots.push_back(std::move(value)); }
    void pop_back()
    {
        m_slots.pop_back();
        if (empty())
            clear();
    }

    template<typename Moved = ignore_moves>
    iterator insert(const_iterator position, T value, Moved&& moved = Moved())
    {
        const auto index = static_cast<size_type>(position - cbegin());
        if (m_front > 0 && index < size() / 2) {
            // The elements before it move one slot towards the front.
            --m_front;
            for (size_type slot = m_front; slot < m_front + index; ++slot) {
                m_slots[slot] = std::move(m_slots[slot + 1]);
                moved(m_slots[slot], slot);
            }
            m_slots[m_front + index] = std::move(value);
        } else {
            m_slots.insert(m_slots.begin() + static_cast<difference_type>(m_front + index), std::move(value));
            for (size_type slot = m_front + index + 1; slot < m_slots.size(); ++slot)
                moved(m_slots[slot], slot);
        }
        return begin() + static_cast<difference_type>(index);
    }

    // The elements from `position` on move back by the count inserted.
    template<typename InputIt, typename Moved = ignore_moves>
    iterator insert(const_iterator position, InputIt first, InputIt last, Moved&& moved = Moved())
    {
        const auto index = static_cast<size_type>(position - cbegin());
        m_slots.insert(m_slots.begin() + static_cast<difference_type>(m_front + index), first, last);
        for (size_type slot = m_front + index; slot < m_slots.size(); ++slot)
            moved(m_slots[slot], slot);
        return begin() + static_cast<difference_type>(index);
    }

    // The iterator to the element that followed the erased one.
    template<typename Moved = ignore_moves>
    iterator erase(const_iterator position, Moved&& moved = Moved())
    {
        const auto index = static_cast<size_type>(position - cbegin());
        if (index < size() - 1 - index) {
            // The elements before it move one slot towards the back.
            for (size_type slot = m_front + index; slot > m_front; --slot) {
                m_slots[slot] = std::move(m_slots[slot - 1]);
                moved(m_slots[slot], slot);
            }
            m_slots[m_front] = T();
            ++m_front;
        } else {
            for (size_type slot = m_front + index; slot + 1 < m_slots.size(); ++slot) {
                m_slots[slot] = std::move(m_slots[slot + 1]);
                moved(m_slots[slot], slot);
            }
            m_slots.pop_back();
        }
        if (empty())
            clear();
        else if (m_front > MinKeptRoom && m_front > size())
            compact(moved);
        return begin() + static_cast<difference_type>(index);
    }

    // Erases the elements `predicate` accepts, keeping the others' order, in one pass; the others take the
    // slots from 0. How many were erased.
    template<typename Predicate>
    size_type erase_if(Predicate&& predicate)
    {
        const size_type before = size();
        std::vector<T> kept;
        kept.reserve(before);
        for (T& element : *this) {
            if (!predicate(std::as_const(element)))
                kept.push_back(std::move(element));
        }
        m_slots = std::move(kept);
        m_front = 0;
        return before - size();
    }

    // The first element `predicate` accepts counted from the nearer end: the search goes from both ends at
    // once, so an element near either end is found in a few steps. end() when none is.
    template<typename Predicate>
    iterator find_from_ends(Predicate&& predicate)
    {
        size_type low = m_front;
        size_type high = m_slots.size();
        while (low < high) {
            if (predicate(std::as_const(m_slots[low])))
                return m_slots.begin() + static_cast<difference_type>(low);
            --high;
            if (high > low && predicate(std::as_const(m_slots[high])))
                return m_slots.begin() + static_cast<difference_type>(high);
            ++low;
        }
        return end();
    }

private:
    // Front room below this is kept however few the elements: giving it back would cost more than it holds.
    static constexpr size_type MinKeptRoom = 16;

    difference_type offset() const { return static_cast<difference_type>(m_front); }
    size_type checked(size_type position) const
    {
        if (position >= size())
            throw std::out_of_range("two_ended_vector::at");
        return m_front + position;
    }
    template<typename Moved>
    void compact(Moved& moved)
    {
        const size_type count = size();
        for (size_type slot = 0; slot < count; ++slot) {
            m_slots[slot] = std::move(m_slots[m_front + slot]);
            moved(m_slots[slot], slot);
        }
        m_slots.resize(count);
        m_front = 0;
    }

    std::vector<T> m_slots;
    size_type m_front = 0;
};

} // namespace stdext
