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

class PALLAS_API PLStringTable {
public:
    typedef int (*VisitCallback)(char* name, int number, void* context);
    typedef int (*ConstVisitCallback)(const char* name, int number, void* context);

    PLStringTable();
    PLStringTable(const PLStringTable& other);
    ~PLStringTable();
    PLStringTable& operator=(const PLStringTable& other);

    // The number of `name`, giving it the next number (with `data`) when it
    // is new. A known name keeps its number and its first data.
    int Map(const char* name, void* data);
    // The number of `name`, or -1.
    int LookupName(const char* name) const;
    // The name of entry `number`, or null (see above).
    char* Lookup(int number) const;
    // The data pointer of entry `number`, or null (see above).
    void* LookupData(int number) const;
    // Calls `callback` for each name, bucket by bucket and in name order
    // within a bucket, until a call returns 0.
    void Visit(VisitCallback callback, void* context) const;
    void Visit(ConstVisitCallback callback, void* context) const;
    // Takes `name` out of the table; its number is not given again. Always 1.
    int Remove(const char* name);

    // Numbers given so far (the next number to be given).
    int GetEntryCount() const { return entryCount_; }
    // Slots of the number table; it grows by 100 at a time.
    int GetNumberTableCapacity() const { return capacity_; }

    static const uint32_t kBucketCount = 257;
    static const int kNumberTableStep = 100;

    // The hash of a name and its bucket.
    static int32_t Hash(const char* name);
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
