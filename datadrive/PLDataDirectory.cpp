// The directory of an open data drive (datadrive/internal/PLDataDirectory.h).
#include "datadrive/internal/PLDataDirectory.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

#include "datadrive/internal/PLDataDriveIO.h"

dd_FileEntry* PLDataDirectory::Find(const char* name) const
{
    if (name == nullptr || order_.empty())
        return nullptr;
    const auto found = index_.find(PLDataDriveIO::FoldName(name));
    return found == index_.end() ? nullptr : found->second;
}

dd_FileEntry* PLDataDirectory::Append(const char* name)
{
    if (order_.size() >= static_cast<size_t>(INT32_MAX))
        return nullptr;
    try {
        store_.emplace_back();
        dd_FileEntry* entry = &store_.back();
        std::memset(entry, 0, sizeof *entry);
        order_.push_back(entry);
        index_.emplace(PLDataDriveIO::FoldName(name), entry);
        return entry;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void PLDataDirectory::RemoveLast()
{
    dd_FileEntry* last = order_.back();
    const auto found = index_.find(PLDataDriveIO::FoldName(last->name));
    if (found != index_.end() && found->second == last)
        index_.erase(found);
    order_.pop_back();
    if (!store_.empty() && &store_.back() == last)
        store_.pop_back();
}

bool PLDataDirectory::Sort()
{
    const auto byName = [](const dd_FileEntry* a, const dd_FileEntry* b) {
        return PLDataDriveIO::CompareNames(a->name, b->name) < 0;
    };
    if (std::is_sorted(order_.begin(), order_.end(), byName))
        return false;
    std::stable_sort(order_.begin(), order_.end(), byName);
    // The first entry of a name (in a damaged archive, with duplicates) may
    // have changed.
    RebuildIndex();
    return true;
}

bool PLDataDirectory::Replace(const std::vector<dd_FileEntry>& entries)
{
    std::vector<dd_FileEntry*> order;
    order.reserve(entries.size());
    // The first entry of each name keeps its place and takes the new
    // contents; the entries of names that are gone stay behind in store_,
    // unlisted, until Clear, so that no pointer handed out dangles.
    std::unordered_map<std::string, dd_FileEntry*> kept = index_;
    for (const dd_FileEntry& entry : entries) {
        const auto found = kept.find(PLDataDriveIO::FoldName(entry.name));
        if (found != kept.end()) {
            *found->second = entry;
            order.push_back(found->second);
            kept.erase(found);
        } else {
            store_.push_back(entry);
            order.push_back(&store_.back());
        }
    }
    order_.swap(order);
    RebuildIndex();
    return true;
}

void PLDataDirectory::Clear()
{
    order_.clear();
    index_.clear();
    store_.clear();
}

int PLDataDirectory::CountDamage(uint64_t available, uint32_t unterminated) const
{
    int damaged = static_cast<int>(unterminated);
    for (const dd_FileEntry* entry : order_)
        if (!PLDataDriveIO::DataInside(*entry, available))
            ++damaged;
    return damaged;
}

void PLDataDirectory::RebuildIndex()
{
    index_.clear();
    index_.reserve(order_.size());
    for (dd_FileEntry* entry : order_)
        index_.emplace(PLDataDriveIO::FoldName(entry->name), entry);
}
