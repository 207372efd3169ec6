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

/// One entry of the manager's table, as `get_s` hands it out.
struct imanImage_s {
    int32_t isFree;      ///< non-zero: free
    uint32_t lockCount;  ///< locks held on the entry
    char name[64];       ///< NUL-terminated, at most 63 characters
    PLImage* image;      ///< owned by the manager
};
static_assert(sizeof(imanImage_s) == 72 + sizeof(void*), "table entries are not padded");
static_assert(sizeof(void*) != 4 || sizeof(imanImage_s) == 76, "a 32-bit table entry is 76 bytes");
static_assert(sizeof(void*) != 4 || sizeof(PLGrowableArray<imanImage_s>) == 16,
              "a 32-bit growable array is a pointer and three 32-bit numbers");

/// Images held by name with lock counts. The manager owns its images and
/// destroys one (through its virtual destructor) when its last lock goes.
/// Indices are not validated: keeping them in range is the caller's part.
class PALLAS_API PLImageManager {
public:
    /// An empty table.
    PLImageManager();
    /// Destroys every image still referred to, free entries included.
    ~PLImageManager();
    /// Copies share one table: only one of them may be destroyed.
    PLImageManager(const PLImageManager&) = default;
    /// Shares the table, as the copy constructor.
    /// \return this manager
    PLImageManager& operator=(const PLImageManager&) = default;

    /// Adds an entry in use with no locks; a free entry is reused when there
    /// is one, else the entry is inserted at `index`.
    /// \param name copied (cut at 63 characters); null is the empty name
    /// \param image the image, which the manager owns from now on; or null
    /// \param index where to insert, -1 (or above the count) to append
    /// \return the index the entry took, or -1 when the table cannot grow
    int add(const char* name, PLImage* image, int index = -1);
    /// Marks an entry free without destroying its image; the entry's image,
    /// name and lock count stay. An entry already free changes nothing.
    /// \param index the entry
    /// \return 1
    int remove(int index);
    /// Raises an entry's lock count by one.
    /// \param index the entry
    /// \return 1
    int lock(int index);
    /// Lowers an entry's lock count by one; at 0 (also when it already was)
    /// destroys its image and frees the entry.
    /// \param index the entry
    /// \return 1
    int unlock(int index);
    /// \param index an entry, free or in use
    /// \return its image (owned by the manager), or null
    PLImage* get(int index);
    /// \param index an entry
    /// \return the entry itself, owned by the manager; valid until the table grows
    imanImage_s* get_s(int index);
    /// \param name compared byte for byte, case counts
    /// \return the lowest index of an entry in use with that name, or -1
    int find(const char* name);
    /// \param image an image pointer
    /// \return the lowest index of an entry in use holding it, or -1
    int find(PLImage* image);
    /// \return the number of entries, free ones included
    int count();

    // The members are laid out as the interface fixes them.
    uint32_t freeCount;                   ///< the number of entries marked free
    PLGrowableArray<imanImage_s>* table;  ///< the entries, owned by the manager

private:
    int LowestFreeEntry() const;
    void RecountFreeEntries();
};
