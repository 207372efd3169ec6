// A hash map from string keys to pointers.
//
// Keys are compared exactly (case counts). The walk (GetStartPosition /
// GetNextAssoc) visits pairs in bucket order; removing the pair that
// GetNextAssoc has just returned is safe during a walk, which the drive
// manager's clean-up relies on.
#pragma once

#include "core/CString.h"
#include "core/PLExport.h"

typedef struct PLPositionTag* POSITION;

class PALLAS_API CMapStringToPtr {
public:
    explicit CMapStringToPtr(int blockSize = 10);
    ~CMapStringToPtr();
    CMapStringToPtr(const CMapStringToPtr&) = delete;
    CMapStringToPtr& operator=(const CMapStringToPtr&) = delete;

    // Sets the number of buckets; only while the map is empty.
    void InitHashTable(unsigned int buckets);
    unsigned int GetHashTableSize() const { return bucketCount_; }

    int GetCount() const { return count_; }
    bool IsEmpty() const { return count_ == 0; }

    // Non-zero when the key is present; the value is stored in `value`.
    int Lookup(const char* key, void*& value) const;
    // The value slot of `key`, inserting a null value when it is missing.
    void*& operator[](const char* key);
    void SetAt(const char* key, void* value) { (*this)[key] = value; }
    // Non-zero when the key was present and has been removed.
    int RemoveKey(const char* key);
    void RemoveAll();

    POSITION GetStartPosition() const;
    // Returns the pair at `position` and moves `position` to the next pair
    // (null at the end).
    void GetNextAssoc(POSITION& position, CString& key, void*& value) const;

private:
    struct Assoc {
        Assoc* next;
        unsigned int hash;
        CString key;
        void* value;
    };
    struct Block;

    static unsigned int HashKey(const char* key);
    Assoc* Find(const char* key, unsigned int hash) const;
    Assoc* NewAssoc();
    void FreeAssoc(Assoc* assoc);
    Assoc* FirstFrom(unsigned int bucket) const;

    Assoc** buckets_ = nullptr;
    unsigned int bucketCount_ = 17;
    int count_ = 0;
    int blockSize_;
    Block* blocks_ = nullptr;
    Assoc* freeList_ = nullptr;
};
