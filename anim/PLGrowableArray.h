/// \file
/// The growable array of plain records behind the image manager's table and
/// the animation's layer table, and the helpers for the animation's other
/// blocks (frame blocks, offset tables, image records), whose pointers sit in
/// the stored layout on their own.
///
/// Its layout is part of the interface: the element storage, the number of
/// elements in use, the capacity in elements and the growth step, in that
/// order. Elements are plain records moved byte for byte; the array
/// constructs and destroys nothing inside them. Growth follows the library's
/// one rule (PLGrowCapacity in core/PLArray.h).
///
/// Storage comes from the runtime heap. When it cannot be had, Reserve and
/// InsertAt report false and leave the array as it was.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "core/PLArray.h"

/// A growable array of plain records on the C heap, laid out as a pointer
/// and three 32-bit numbers. It does not free its storage itself: Reserve(0)
/// does.
/// \tparam T a trivially copyable element type
template <typename T>
struct PLGrowableArray {
    static_assert(std::is_trivially_copyable<T>::value, "elements are moved byte for byte");

    T* data = nullptr;     ///< the elements (malloc), or null
    int32_t count = 0;     ///< elements in use
    int32_t capacity = 0;  ///< elements there is room for
    int32_t growBy = 0;    ///< the growth step; 0: grow automatically

    /// Makes room without changing the count.
    /// \param needed elements to make room for; 0 or less frees the storage
    ///        (and so empties the array)
    /// \return true, or false when memory ran out (the array unchanged)
    bool Reserve(int32_t needed)
    {
        if (needed <= 0) {
            std::free(data);
            data = nullptr;
            count = 0;
            capacity = 0;
            return true;
        }
        const int32_t grown = PLGrowCapacity(data != nullptr ? capacity : 0, needed, growBy);
        if (data != nullptr && grown == capacity)
            return true;
        T* storage = static_cast<T*>(std::malloc(static_cast<size_t>(grown) * sizeof(T)));
        if (storage == nullptr)
            return false;
        if (data != nullptr && count > 0)
            std::memcpy(static_cast<void*>(storage), data, static_cast<size_t>(count) * sizeof(T));
        std::free(data);
        data = storage;
        capacity = grown;
        return true;
    }

    /// Puts an element in, moving the later elements up by one.
    /// \param position where it goes, clamped to the count
    /// \param element copied
    /// \return the position it took, or -1 without room (the array unchanged)
    int32_t InsertAt(int32_t position, const T& element)
    {
        if (position < 0 || position > count)
            position = count;
        // With the position clamped to the count, "count + 1 below the
        // capacity, else position + 1" is always count + 1.
        if (count == INT32_MAX || !Reserve(count + 1))
            return -1;
        std::memmove(static_cast<void*>(data + position + 1), data + position,
                     static_cast<size_t>(count - position) * sizeof(T));
        std::memcpy(static_cast<void*>(data + position), &element, sizeof(T));
        ++count;
        return position;
    }

    /// Removes an element, moving the later ones down. An index outside the
    /// array changes nothing.
    /// \param index the element
    void RemoveAt(int32_t index)
    {
        if (index < 0 || index >= count)
            return;
        std::memmove(static_cast<void*>(data + index), data + index + 1,
                     static_cast<size_t>(count - index - 1) * sizeof(T));
        --count;
    }

    /// \param index in range, unchecked
    /// \return the element
    T& operator[](int32_t index) { return data[index]; }
    /// \param index in range, unchecked
    /// \return the element
    const T& operator[](int32_t index) const { return data[index]; }
};

/// Heap blocks of plain records held by a bare pointer. Sizes are checked for
/// overflow; a block that cannot be had is reported as null or false, and a
/// failed resize leaves the block as it was. Blocks are freed with Release.
namespace PLRecordBlock {

/// \param count elements
/// \param size bytes of one
/// \return a new uninitialised block the caller frees with Release; null for
///         none or on failure
inline void* Allocate(size_t count, size_t size)
{
    if (count == 0 || size == 0 || count > SIZE_MAX / size)
        return nullptr;
    return std::malloc(count * size);
}

/// \param count elements
/// \param size bytes of one
/// \return a new block, every byte 0, the caller's; null for none or on failure
inline void* AllocateZeroed(size_t count, size_t size)
{
    if (count == 0 || size == 0)
        return nullptr;
    return std::calloc(count, size);
}

/// \tparam T the element type
/// \param count elements
/// \return a new uninitialised block of `count` T, the caller's; null for
///         none or on failure
template <typename T>
T* Allocate(size_t count)
{
    return static_cast<T*>(Allocate(count, sizeof(T)));
}

/// Makes a block hold `count` elements of `size` bytes, keeping its
/// leading bytes.
/// \tparam T the element type
/// \param[in,out] block the block, which may move
/// \param count elements
/// \param size bytes of one
/// \return true, or false (the block unchanged) when memory runs out or the
///         size overflows
template <typename T>
bool Resize(T*& block, size_t count, size_t size = sizeof(T))
{
    if (count == 0 || size == 0 || count > SIZE_MAX / size)
        return false;
    void* grown = std::realloc(block, count * size);
    if (grown == nullptr)
        return false;
    block = static_cast<T*>(grown);
    return true;
}

/// Frees a block and sets the pointer to null.
/// \tparam T the element type
/// \param[in,out] block the block, or null
template <typename T>
void Release(T*& block)
{
    std::free(block);
    block = nullptr;
}

}  // namespace PLRecordBlock
