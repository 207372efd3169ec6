/// \file
/// A hash map from string keys to pointers.
///
/// Keys are compared exactly (case counts). The walk (GetStartPosition /
/// GetNextAssoc) visits pairs in bucket order; removing the pair that
/// GetNextAssoc has just returned is safe during a walk, which the drive
/// manager's clean-up relies on.
#pragma once

#include "core/CString.h"
#include "core/PLExport.h"

/// A place in a walk over a map; null at the end.
typedef struct PLPositionTag* POSITION;

/// A hash map from string keys (copied, case counts) to pointers (not owned).
class PALLAS_API CMapStringToPtr {
public:
    /// An empty map with 17 buckets.
    /// \param blockSize pairs allocated at a time
    explicit CMapStringToPtr(int blockSize = 10);
    /// Frees the pairs; the values they point at are not touched.
    ~CMapStringToPtr();
    CMapStringToPtr(const CMapStringToPtr&) = delete;
    CMapStringToPtr& operator=(const CMapStringToPtr&) = delete;

    /// Sets the number of buckets; only while the map is empty.
    /// \param buckets the number of buckets
    void InitHashTable(unsigned int buckets);
    /// \return the number of buckets
    unsigned int GetHashTableSize() const { return bucketCount_; }

    /// \return the number of pairs
    int GetCount() const { return count_; }
    /// \return true when the map holds no pair
    bool IsEmpty() const { return count_ == 0; }

    /// \param key the key
    /// \param[out] value receives the key's value when it is present
    /// \return non-zero when the key is present
    int Lookup(const char* key, void*& value) const;
    /// \param key the key, copied when inserted
    /// \return the value slot of `key`, inserting a null value when it is
    ///         missing; valid until the pair is removed
    void*& operator[](const char* key);
    /// \param key the key, copied when inserted
    /// \param value stored for it
    void SetAt(const char* key, void* value) { (*this)[key] = value; }
    /// \param key the key
    /// \return non-zero when the key was present and has been removed
    int RemoveKey(const char* key);
    /// Removes every pair.
    void RemoveAll();

    /// \return the first place of a walk, null for an empty map
    POSITION GetStartPosition() const;
    /// Steps through a walk.
    /// \param[in,out] position in: a place of the walk; out: the next place
    ///        (null at the end)
    /// \param[out] key the pair's key
    /// \param[out] value the pair's value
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
