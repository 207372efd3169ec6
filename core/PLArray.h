/// \file
/// Growable arrays and their one growth rule.
///
/// When more room than the capacity is needed, an array grows by its growth
/// step, or, with step 0, by an eighth of its capacity kept between 4 and
/// 1024, or to the room needed if that is more. A first allocation takes
/// exactly the room needed. Appending one element at a time from empty thus
/// gives capacities 1, 5, 9, ..., 37, 41, 46, ...
#pragma once

#include <cassert>
#include <cstddef>
#include <utility>
#include <vector>

#include "core/CString.h"

/// The growth rule of every growable array of the library.
/// \param capacity the elements the array has room for
/// \param needed the elements it must hold
/// \param growBy the growth step; 0 or less for the default step
/// \return the capacity the array takes to hold `needed`
inline int PLGrowCapacity(int capacity, int needed, int growBy)
{
    if (needed <= capacity)
        return capacity;
    if (capacity == 0)
        return needed;
    int step = growBy;
    if (step <= 0) {
        step = capacity / 8;
        if (step < 4)
            step = 4;
        if (step > 1024)
            step = 1024;
    }
    const int grown = capacity + step;
    return grown > needed ? grown : needed;
}

/// An array of values that owns its elements. Indices are not validated, as
/// with the library's other containers: keeping them in range is the
/// caller's part (Debug builds stop at one out of range).
/// \tparam T the element type
template <typename T>
class PLArray {
public:
    /// An empty array with the default growth step.
    PLArray() = default;

    /// \return the number of elements
    int GetSize() const { return static_cast<int>(items_.size()); }
    /// \return the number of elements
    int GetCount() const { return GetSize(); }
    /// \return the last index, -1 when empty
    int GetUpperBound() const { return GetSize() - 1; }
    /// \return true when the array has no element
    bool IsEmpty() const { return items_.empty(); }
    /// \return the elements there is room for
    int GetCapacity() const { return capacity_; }

    /// Sets the number of elements; new ones are value-initialised.
    /// \param count the new number; 0 or less empties the array
    /// \param growBy replaces the growth step when it is not negative
    void SetSize(int count, int growBy = -1)
    {
        if (growBy >= 0)
            growBy_ = growBy;
        if (count <= 0) {
            RemoveAll();
            return;
        }
        Reserve(count);
        items_.resize(static_cast<size_t>(count));
    }

    /// Removes every element and frees the room.
    void RemoveAll()
    {
        std::vector<T>().swap(items_);
        capacity_ = 0;
    }

    /// \param index in range; Debug builds stop at one that is not
    /// \return the element, valid until the array grows
    T& operator[](int index)
    {
        assert(index >= 0 && index < GetSize());
        return items_[static_cast<size_t>(index)];
    }
    /// \param index in range
    /// \return the element
    const T& operator[](int index) const
    {
        assert(index >= 0 && index < GetSize());
        return items_[static_cast<size_t>(index)];
    }
    /// \param index in range
    /// \return the element
    T& ElementAt(int index) { return (*this)[index]; }
    /// \param index in range
    /// \return the element
    const T& GetAt(int index) const { return (*this)[index]; }
    /// \param index in range
    /// \param value copied into the element
    void SetAt(int index, const T& value) { (*this)[index] = value; }
    /// \return the elements, contiguous; valid until the array grows
    T* GetData() { return items_.data(); }
    /// \return the elements, contiguous
    const T* GetData() const { return items_.data(); }

    /// Stores at `index`, growing the array when the index lies beyond it.
    /// \param index 0 or more
    /// \param value copied
    void SetAtGrow(int index, const T& value)
    {
        if (index >= GetSize())
            SetSize(index + 1);
        (*this)[index] = value;
    }

    /// Appends an element.
    /// \param value copied
    /// \return its index
    int Add(const T& value)
    {
        const int index = GetSize();
        SetAtGrow(index, value);
        return index;
    }

    /// Inserts copies of `value`; later elements move up. An index beyond
    /// the end grows the array to it.
    /// \param index where the first copy goes
    /// \param value copied
    /// \param count copies; none when 0 or less
    void InsertAt(int index, const T& value, int count = 1)
    {
        if (count <= 0)
            return;
        if (index >= GetSize()) {
            SetSize(index + count);
            for (int i = 0; i < count; ++i)
                (*this)[index + i] = value;
            return;
        }
        Reserve(GetSize() + count);
        items_.insert(items_.begin() + index, static_cast<size_t>(count), value);
    }

    /// Removes elements; later elements move down. An index out of range
    /// removes nothing.
    /// \param index the first removed
    /// \param count how many, cut at the end
    void RemoveAt(int index, int count = 1)
    {
        if (count <= 0 || index < 0 || index >= GetSize())
            return;
        const int end = index + count < GetSize() ? index + count : GetSize();
        items_.erase(items_.begin() + index, items_.begin() + end);
    }

private:
    void Reserve(int needed)
    {
        const int capacity = PLGrowCapacity(capacity_, needed, growBy_);
        if (capacity != capacity_) {
            items_.reserve(static_cast<size_t>(capacity));
            capacity_ = capacity;
        }
    }

    std::vector<T> items_;
    int capacity_ = 0;
    int growBy_ = 0;
};

/// An array of pointers, which it does not own.
typedef PLArray<void*> CPtrArray;
/// An array of strings.
typedef PLArray<CString> CStringArray;
