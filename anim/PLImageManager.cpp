// The image manager: a growable table of named, lock-counted images.
#include "anim/PLImageManager.h"

#include <cstring>

#include "core/PLStringUtil.h"
#include "image/PLImage.h"

PLImageManager::PLImageManager() : freeCount(0), table(new PLGrowableArray<imanImage_s>()) {}

PLImageManager::~PLImageManager()
{
    if (table == nullptr)
        return;
    // Free entries count here too: `remove` leaves the image pointer in place, while `unlock`
    // nulls it, so no image it destroyed is deleted twice.
    for (int32_t i = 0; i < table->count; ++i)
        delete (*table)[i].image;
    table->Reserve(0);
    delete table;
}

int PLImageManager::LowestFreeEntry() const
{
    for (int32_t i = 0; i < table->count; ++i)
        if ((*table)[i].isFree != 0)
            return i;
    return -1;
}

void PLImageManager::RecountFreeEntries()
{
    freeCount = 0;
    for (int32_t i = 0; i < table->count; ++i)
        if ((*table)[i].isFree != 0)
            ++freeCount;
}

int PLImageManager::add(const char* name, PLImage* image, int index)
{
    imanImage_s entry;
    // Zeroing makes the entry start in use (`isFree` 0) with no locks.
    std::memset(&entry, 0, sizeof entry);
    PLCopyField(entry.name, sizeof entry.name, name);
    entry.image = image;

    // Reuse takes precedence over `index`: with entries 1 and 3 free, the new entry takes 1
    // whatever was asked, and `freeCount` drops from 2 to 1.
    if (freeCount != 0) {
        const int reused = LowestFreeEntry();
        if (reused >= 0) {
            (*table)[reused] = entry;
            --freeCount;
            return reused;
        }
        // Copies share the table but each has its own `freeCount`, which can go stale; recounting
        // here gives 0, so the next `add` skips the search.
        RecountFreeEntries();
    }
    // Inserting before the end moves later entries up by one, so indices already held for them no
    // longer fit.
    return table->InsertAt(index < 0 ? table->count : index, entry);
}

int PLImageManager::remove(int index)
{
    // Testing `isFree` keeps a repeated `remove` from counting the entry twice.
    if (index >= 0 && index < table->count && (*table)[index].isFree == 0) {
        (*table)[index].isFree = 1;
        ++freeCount;
    }
    return 1;
}

int PLImageManager::lock(int index)
{
    ++(*table)[index].lockCount;
    return 1;
}

int PLImageManager::unlock(int index)
{
    if (index < 0 || index >= table->count)
        return 1;
    imanImage_s& entry = (*table)[index];
    // The count is unsigned, so lowering it from 0 would wrap; an entry never locked is therefore
    // destroyed by its first `unlock`.
    if (entry.lockCount > 0)
        --entry.lockCount;
    if (entry.lockCount == 0) {
        delete entry.image;
        entry.image = nullptr;
        // `remove` may have marked and counted the entry while it was still locked.
        if (entry.isFree == 0) {
            entry.isFree = 1;
            ++freeCount;
        }
    }
    return 1;
}

PLImage* PLImageManager::get(int index)
{
    return (*table)[index].image;
}

imanImage_s* PLImageManager::get_s(int index)
{
    return &(*table)[index];
}

int PLImageManager::find(const char* name)
{
    if (name == nullptr)
        name = "";
    const size_t length = std::strlen(name);
    for (int32_t i = 0; i < table->count; ++i) {
        const imanImage_s& entry = (*table)[i];
        // Equal lengths are required first, so a prefix doesn't match; a name over 63 characters
        // isn't found, since `add` stored it cut.
        if (entry.isFree == 0 && PLFieldLength(entry.name, sizeof entry.name) == length &&
            std::memcmp(entry.name, name, length) == 0)
            return i;
    }
    return -1;
}

int PLImageManager::find(PLImage* image)
{
    // Null matches the first entry in use that holds no image.
    for (int32_t i = 0; i < table->count; ++i)
        if ((*table)[i].isFree == 0 && (*table)[i].image == image)
            return i;
    return -1;
}

int PLImageManager::count()
{
    return table->count;
}
