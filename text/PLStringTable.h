/// \file
/// A string table: maps names to small, dense numbers and back, with one
/// untyped data pointer kept beside each name.
///
/// A name receives a number the first time it is mapped; numbers count up
/// from 0 in mapping order and are never given again, even after the name is
/// removed, so a game can keep a number instead of a name and turn it back
/// into the name or its data in constant time.
///
/// Names are hashed into 257 buckets (hash: h = h * 8 + byte, bytes taken as
/// signed 8-bit values, 32-bit wrapping arithmetic; bucket = unsigned hash
/// modulo 257). Each bucket's chain is kept in ascending order of the names
/// compared as unsigned bytes, as strcmp does.
///
/// Each name lives in one heap record: its characters, the terminating zero,
/// the entry number (32-bit) and the data pointer, packed one behind the
/// other. The number table points at the start of each record, so the record
/// pointer is also the name.
///
/// Where the behaviour is a choice of this library, docs/behaviour.md says
/// what it does.
#pragma once

#include <cstdint>

#include "core/PLExport.h"

/// Maps names to dense numbers and back, with one data pointer per name.
/// The table owns copies of its names; the data pointers stay the caller's.
class PALLAS_API PLStringTable {
public:
    /// Receives a name (the table's; it may be changed in place but not
    /// freed), its number and the caller's context; returns 0 to stop.
    typedef int (*VisitCallback)(char* name, int number, void* context);
    /// As VisitCallback, for callers that only read the names.
    typedef int (*ConstVisitCallback)(const char* name, int number, void* context);

    /// An empty table.
    PLStringTable();
    /// A table of its own with the same names, numbers and data pointers
    /// (when memory runs out, an empty table).
    /// \param other copied
    PLStringTable(const PLStringTable& other);
    /// Frees every name record.
    ~PLStringTable();
    /// Makes this table a copy of `other`; when memory runs out, this table
    /// is left as it was.
    /// \param other copied
    /// \return this table
    PLStringTable& operator=(const PLStringTable& other);

    /// The number of `name`, giving it the next number (with `data`) when it
    /// is new. A known name keeps its number and its first data.
    /// \param name NUL-terminated, copied
    /// \param data kept beside the name; the caller's
    /// \return the name's number, or -1 when memory runs out (nothing added)
    int Map(const char* name, void* data);
    /// \param name NUL-terminated
    /// \return the number of `name`, or -1 when it is not in the table
    int LookupName(const char* name) const;
    /// \param number an entry number
    /// \return the entry's name (the table's, valid until it is removed), or
    ///         null for a removed number or one never given
    char* Lookup(int number) const;
    /// \param number an entry number
    /// \return the entry's data pointer, or null for a removed number or one
    ///         never given
    void* LookupData(int number) const;
    /// Calls `callback` for each name, bucket by bucket and in name order
    /// within a bucket, until a call returns 0. The callback may remove the
    /// name it was just given, no other.
    /// \param callback called once per name
    /// \param context passed to every call
    void Visit(VisitCallback callback, void* context) const;
    /// As Visit(VisitCallback, void*), with read-only names.
    /// \param callback called once per name
    /// \param context passed to every call
    void Visit(ConstVisitCallback callback, void* context) const;
    /// Takes `name` out of the table and frees its record; its number is not
    /// given again.
    /// \param name NUL-terminated
    /// \return 1, whether or not the name was there
    int Remove(const char* name);

    /// \return the numbers given so far (the next number to be given)
    int GetEntryCount() const { return entryCount_; }
    /// \return the slots of the number table; it grows by 100 at a time
    int GetNumberTableCapacity() const { return capacity_; }

    /// Hash buckets of every table.
    static const uint32_t kBucketCount = 257;
    /// Slots the number table grows by.
    static const int kNumberTableStep = 100;

    /// \param name NUL-terminated
    /// \return the name's hash: h = h * 8 + byte over signed bytes, 32-bit wrapping
    static int32_t Hash(const char* name);
    /// \param name NUL-terminated
    /// \return the name's bucket, the unsigned hash modulo 257
    static uint32_t BucketOf(const char* name);

private:
    struct Link {
        Link* next;
        char* name;
        int32_t number;
    };

    // Where a new link for `name` goes in its chain: the pointer that is to
    // hold it.
    Link** InsertionPoint(const char* name) const;
    bool GrowNumberTable();
    void ReleaseAll();
    // Makes this (empty) table a copy of `other`; false when memory ran out,
    // leaving this table empty.
    bool CopyFrom(const PLStringTable& other);

    static char* NewRecord(const char* name, int32_t number, void* data);
    static void* RecordData(const char* record);

    uint32_t bucketCount_;
    Link* buckets_[kBucketCount];
    int32_t entryCount_;
    int32_t capacity_;
    char** numberTable_;
};
