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

template <typename T>
struct PLGrowableArray {
    static_assert(std::is_trivially_copyable<T>::value, "elements are moved byte for byte");

    T* data = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;
    int32_t growBy = 0;  // 0: grow automatically

    // Makes room for `needed` elements without changing the count. Zero frees
    // the storage (and so empties the array).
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

    // Puts `element` at `position` (clamped to the count), moving the later
    // elements up by one. Returns the position it took, or -1 without room.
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

    // Removes the element at `index`, moving the later ones down. An index
    // outside the array changes nothing.
    void RemoveAt(int32_t index)
    {
        if (index < 0 || index >= count)
            return;
        std::memmove(static_cast<void*>(data + index), data + index + 1,
                     static_cast<size_t>(count - index - 1) * sizeof(T));
        --count;
    }

    T& operator[](int32_t index) { return data[index]; }
    const T& operator[](int32_t index) const { return data[index]; }
};

// Heap blocks of plain records held by a bare pointer. Sizes are checked for
// overflow; a block that cannot be had is reported as null or false, and a
// failed resize leaves the block as it was.
namespace PLRecordBlock {

// `count` elements of `size` bytes, uninitialised; null for none or failure.
inline void* Allocate(size_t count, size_t size)
{
    if (count == 0 || size == 0 || count > SIZE_MAX / size)
        return nullptr;
    return std::malloc(count * size);
}

// `count` elements of `size` bytes, every byte 0; null for none or failure.
inline void* AllocateZeroed(size_t count, size_t size)
{
    if (count == 0 || size == 0)
        return nullptr;
    return std::calloc(count, size);
}

template <typename T>
T* Allocate(size_t count)
{
    return static_cast<T*>(Allocate(count, sizeof(T)));
}

// Makes `block` hold `count` elements of `size` bytes, keeping its leading
// bytes. False (the block unchanged) when memory runs out.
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

template <typename T>
void Release(T*& block)
{
    std::free(block);
    block = nullptr;
}

}  // namespace PLRecordBlock
