// String-to-pointer hash map. Pairs come from blocks of `blockSize` records
// so that a map of many small entries does few allocations.
#include "core/CMapStringToPtr.h"

#include <new>

// Hashes string keys into buckets of singly linked records. Records are carved from blocks and
// recycled through a free list, both linked by the same next field. Lookup, insertion and removal
// hash the key first, then search the one chain at hash % bucketCount_. The bucket table appears
// with the first insertion, so code reading it must accept a null table. Blocks go back to the
// heap in RemoveAll, which the destructor also runs.
struct CMapStringToPtr::Block {
    Block* next;
    // Followed by blockSize_ Assoc records.
};

CMapStringToPtr::CMapStringToPtr(int blockSize) : blockSize_(blockSize > 0 ? blockSize : 10) {}

CMapStringToPtr::~CMapStringToPtr()
{
    RemoveAll();
}

void CMapStringToPtr::InitHashTable(unsigned int buckets)
{
    // Chains are indexed by hash % bucketCount_, so a new count would strand stored pairs, and
    // zero would divide by zero.
    if (count_ != 0 || buckets == 0)
        return;
    delete[] buckets_;
    buckets_ = nullptr;
    bucketCount_ = buckets;
}

unsigned int CMapStringToPtr::HashKey(const char* key)
{
    // FNV-1a: cheap and spreads short names well.
    unsigned int hash = 2166136261u;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(key); *p != 0; ++p) {
        hash ^= *p;
        hash *= 16777619u;
    }
    return hash;
}

CMapStringToPtr::Assoc* CMapStringToPtr::Find(const char* key, unsigned int hash) const
{
    if (buckets_ == nullptr)
        return nullptr;
    // Comparing hashes first skips most string comparisons; the key still decides, since different
    // keys can share a hash.
    for (Assoc* a = buckets_[hash % bucketCount_]; a != nullptr; a = a->next)
        if (a->hash == hash && a->key == key)
            return a;
    return nullptr;
}

int CMapStringToPtr::Lookup(const char* key, void*& value) const
{
    const Assoc* a = Find(key != nullptr ? key : "", HashKey(key != nullptr ? key : ""));
    if (a == nullptr)
        return 0;
    value = a->value;
    return 1;
}

void*& CMapStringToPtr::operator[](const char* key)
{
    if (key == nullptr)
        key = "";
    const unsigned int hash = HashKey(key);
    if (Assoc* existing = Find(key, hash))
        return existing->value;
    // The parentheses zero the new table, so every chain starts empty.
    if (buckets_ == nullptr)
        buckets_ = new Assoc*[bucketCount_]();
    Assoc* a = NewAssoc();
    a->hash = hash;
    a->key = key;
    a->value = nullptr;
    Assoc*& head = buckets_[hash % bucketCount_];
    a->next = head;
    head = a;
    ++count_;
    return a->value;
}

int CMapStringToPtr::RemoveKey(const char* key)
{
    if (buckets_ == nullptr)
        return 0;
    if (key == nullptr)
        key = "";
    const unsigned int hash = HashKey(key);
    // link addresses the pointer that leads to the record, so unlinking a bucket's head and a
    // later record is the same assignment.
    for (Assoc** link = &buckets_[hash % bucketCount_]; *link != nullptr; link = &(*link)->next) {
        Assoc* a = *link;
        if (a->hash == hash && a->key == key) {
            *link = a->next;
            FreeAssoc(a);
            --count_;
            return 1;
        }
    }
    return 0;
}

void CMapStringToPtr::RemoveAll()
{
    // Only chained records hold a constructed key; free ones had theirs destroyed or never built.
    // The chains must therefore be walked before table and blocks go.
    if (buckets_ != nullptr) {
        for (unsigned int b = 0; b < bucketCount_; ++b)
            for (Assoc* a = buckets_[b]; a != nullptr; a = a->next)
                a->key.~CString();
    }
    delete[] buckets_;
    buckets_ = nullptr;
    count_ = 0;
    freeList_ = nullptr;
    while (blocks_ != nullptr) {
        Block* next = blocks_->next;
        ::operator delete(blocks_);
        blocks_ = next;
    }
}

CMapStringToPtr::Assoc* CMapStringToPtr::NewAssoc()
{
    if (freeList_ == nullptr) {
        // One allocation holds the block header and blockSize_ records.
        const size_t bytes = sizeof(Block) + sizeof(Assoc) * static_cast<size_t>(blockSize_);
        Block* block = static_cast<Block*>(::operator new(bytes));
        block->next = blocks_;
        blocks_ = block;
        Assoc* records = reinterpret_cast<Assoc*>(block + 1);
        // Pushing from the last record down makes the list hand out records[0] first.
        for (int i = blockSize_ - 1; i >= 0; --i) {
            records[i].next = freeList_;
            freeList_ = &records[i];
        }
    }
    Assoc* a = freeList_;
    freeList_ = a->next;
    // The record is raw memory, so the key must be constructed before operator[] assigns to it.
    new (&a->key) CString();
    return a;
}

void CMapStringToPtr::FreeAssoc(Assoc* a)
{
    a->key.~CString();
    a->next = freeList_;
    freeList_ = a;
}

CMapStringToPtr::Assoc* CMapStringToPtr::FirstFrom(unsigned int bucket) const
{
    if (buckets_ == nullptr)
        return nullptr;
    for (; bucket < bucketCount_; ++bucket)
        if (buckets_[bucket] != nullptr)
            return buckets_[bucket];
    return nullptr;
}

POSITION CMapStringToPtr::GetStartPosition() const
{
    return reinterpret_cast<POSITION>(count_ == 0 ? nullptr : FirstFrom(0));
}

void CMapStringToPtr::GetNextAssoc(POSITION& position, CString& key, void*& value) const
{
    const Assoc* a = reinterpret_cast<const Assoc*>(position);
    key = a->key;
    value = a->value;
    // The next place is found now, while the record is intact. With 17 buckets, a chain ending in
    // bucket 16 makes FirstFrom(17) return null, ending the walk.
    const Assoc* next = a->next != nullptr ? a->next : FirstFrom(a->hash % bucketCount_ + 1);
    position = reinterpret_cast<POSITION>(const_cast<Assoc*>(next));
}
