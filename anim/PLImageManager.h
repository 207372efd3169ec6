/// \file
/// Images kept by name with lock counts, shared by the animations that use
/// them.
///
/// The game fills the manager with `add` and takes one `lock` for every
/// animation image record that refers to an entry; an animation gives one
/// lock back per record when it is destroyed. When an entry's last lock goes,
/// the manager destroys its image and marks the entry free; the next `add`
/// reuses the free entry with the lowest index, so indices stay valid while
/// entries are only appended, reused and freed.
///
/// Indices are not validated, except that `remove` and `unlock` of an index
/// outside the table change nothing.
///
/// Where the behaviour is a choice of this library, docs/behaviour.md says
/// what it does.
#pragma once

#include <cstdint>

#include "anim/PLGrowableArray.h"
#include "core/PLExport.h"

class PLImage;

// One entry of the manager's table, as `get_s` hands it out.
struct imanImage_s {
    int32_t isFree;      // non-zero: free
    uint32_t lockCount;
    char name[64];       // NUL-terminated
    PLImage* image;      // owned by the manager
};
static_assert(sizeof(imanImage_s) == 72 + sizeof(void*), "table entries are not padded");
static_assert(sizeof(void*) != 4 || sizeof(imanImage_s) == 76, "a 32-bit table entry is 76 bytes");
static_assert(sizeof(void*) != 4 || sizeof(PLGrowableArray<imanImage_s>) == 16,
              "a 32-bit growable array is a pointer and three 32-bit numbers");

class PALLAS_API PLImageManager {
public:
    PLImageManager();
    // Destroys every image still referred to, free entries included.
    ~PLImageManager();
    // Copies share one table: only one of them may be destroyed.
    PLImageManager(const PLImageManager&) = default;
    PLImageManager& operator=(const PLImageManager&) = default;

    int add(const char* name, PLImage* image, int index = -1);
    int remove(int index);
    int lock(int index);
    int unlock(int index);
    PLImage* get(int index);
    imanImage_s* get_s(int index);
    int find(const char* name);
    int find(PLImage* image);
    int count();

    // The members are laid out as the interface fixes them.
    uint32_t freeCount;
    PLGrowableArray<imanImage_s>* table;

private:
    int LowestFreeEntry() const;
    void RecountFreeEntries();
};
