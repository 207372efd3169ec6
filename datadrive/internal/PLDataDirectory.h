// The directory of an open data drive: its entries, the name index, the
// order they are stored in, and the check for damaged entries. Internal to
// the library; PLDataDrive owns one.
//
// Every entry lives in a place of its own that never moves while the
// directory holds it: growing the directory, sorting it and reading it
// again after another writer's commit change only the order in which the
// entries are listed. So a stream's pointer to its entry (PLDataFile's
// m_pEntry) and the pointers FindFilename and GetEntry hand out stay right
// without anything repairing them; only Clear (the drive's close) ends an entry's life.
#pragma once

#if !defined(PALLAS_INTERNAL_DATADRIVE)
#  error "datadrive/internal/ is the data drives' own; see Internal headers in CONTRIBUTING.md"
#endif

#include <cstdint>
#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

#include "datadrive/PLDataDriveFormat.h"

class PLDataDirectory {
public:
    PLDataDirectory() = default;
    PLDataDirectory(const PLDataDirectory&) = delete;
    PLDataDirectory& operator=(const PLDataDirectory&) = delete;

    // Number of entries, erased ones included.
    uint32_t Count() const { return static_cast<uint32_t>(order_.size()); }
    // Entry `index` in the present order; the caller checks the index.
    dd_FileEntry* At(uint32_t index) const { return order_[index]; }
    // The entries in the present order, as they are stored.
    const std::vector<dd_FileEntry*>& Order() const { return order_; }

    // The first entry of that name in the present order (case-insensitive),
    // or null.
    dd_FileEntry* Find(const char* name) const;

    // A new zeroed entry after the last one, indexed under `name`. Null when
    // the directory cannot grow (no memory, or 2^31 entries).
    dd_FileEntry* Append(const char* name);
    // Takes back the entry Append made last (a file whose write failed).
    void RemoveLast();

    // Sorts the entries by name (stable). True when the order changed.
    bool Sort();

    // Replaces every entry with `entries` (a directory read from the
    // archive). Each entry whose name is also in `entries` keeps its place
    // in memory and takes the new contents, so pointers to it stay right;
    // the others stay in memory, unlisted, until Clear.
    bool Replace(const std::vector<dd_FileEntry>& entries);

    // Forgets every entry.
    void Clear();

    // Entries whose data lies outside the first `available` bytes of the
    // archive, plus `unterminated` names the reader had to cut: the signs
    // of a damaged archive.
    int CountDamage(uint64_t available, uint32_t unterminated) const;

private:
    void RebuildIndex();

    // Where the entries live; a deque never moves what it holds when it
    // grows at the end.
    std::deque<dd_FileEntry> store_;
    // The entries of store_ in the directory's order. After Replace kept
    // some entries, store_ may hold ended ones that no longer appear here.
    std::vector<dd_FileEntry*> order_;
    // Case-folded name -> first entry of that name in the present order.
    std::unordered_map<std::string, dd_FileEntry*> index_;
};
