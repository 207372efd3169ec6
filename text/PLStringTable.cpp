// The string table: hashed, sorted chains for finding a name, and a number
// table for turning a number back into its name and data.
#include "text/PLStringTable.h"

#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

// The record of a name: characters, zero byte, number, data pointer.
size_t RecordSize(size_t nameLength)
{
    // For "ab" with 8-byte pointers this is 2 + 1 + 4 + 8 = 15 bytes. No padding is added, so the
    // number and the pointer may lie unaligned and are reached only through memcpy.
    return nameLength + 1 + sizeof(int32_t) + sizeof(void*);
}

// Calls `callback` for each link, bucket by bucket, until it returns 0. The
// next link is taken first, so the callback may remove the name it is given.
template <typename Link, typename Callback>
void VisitChains(Link* const* heads, uint32_t count, Callback callback, void* context)
{
    // Without a callback nothing is visited.
    if (callback == nullptr)
        return;
    for (uint32_t bucket = 0; bucket < count; ++bucket) {
        for (Link* link = heads[bucket]; link != nullptr;) {
            Link* next = link->next;
            if (callback(link->name, link->number, context) == 0)
                return;
            link = next;
        }
    }
}

}  // namespace

const uint32_t PLStringTable::kBucketCount;
const int PLStringTable::kNumberTableStep;

PLStringTable::PLStringTable()
    : bucketCount_(kBucketCount), buckets_(), entryCount_(0), capacity_(0), numberTable_(nullptr)
{
}

PLStringTable::PLStringTable(const PLStringTable& other) : PLStringTable()
{
    // The result can be ignored: on failure CopyFrom leaves this table empty but valid.
    CopyFrom(other);
}

PLStringTable::~PLStringTable()
{
    ReleaseAll();
}

PLStringTable& PLStringTable::operator=(const PLStringTable& other)
{
    if (this == &other)
        return *this;
    // Build the copy first, so that running out of memory leaves this table
    // untouched.
    PLStringTable copy;
    if (!copy.CopyFrom(other))
        return *this;
    // Nothing from here on can fail. The bucket heads are copied as plain pointers, which hands
    // over whole chains; bucketCount_ is the same in every table and stays.
    ReleaseAll();
    std::memcpy(buckets_, copy.buckets_, sizeof buckets_);
    entryCount_ = copy.entryCount_;
    capacity_ = copy.capacity_;
    numberTable_ = copy.numberTable_;
    // The copy's storage now belongs to this table.
    std::memset(copy.buckets_, 0, sizeof copy.buckets_);
    // The copy is destroyed on return. With its heads, counts and number table cleared, ReleaseAll
    // finds nothing there to free; otherwise it would free what this table now holds.
    copy.entryCount_ = 0;
    copy.capacity_ = 0;
    copy.numberTable_ = nullptr;
    return *this;
}

int32_t PLStringTable::Hash(const char* name)
{
    uint32_t hash = 0;
    // "ab" gives 97 * 8 + 98 = 874. A byte of 0xFF counts as -1. Each further character shifts
    // earlier ones up by 3 bits, so only the last 11 bytes of a name affect the result.
    for (const char* p = name; *p != '\0'; ++p)
        hash = hash * 8 + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(*p)));
    return static_cast<int32_t>(hash);
}

uint32_t PLStringTable::BucketOf(const char* name)
{
    // The cast comes before the modulo because a negative hash would give a negative remainder.
    // "ab" hashes to 874 and lands in bucket 874 - 3 * 257 = 103.
    return static_cast<uint32_t>(Hash(name)) % kBucketCount;
}

int PLStringTable::LookupName(const char* name) const
{
    for (const Link* link = buckets_[BucketOf(name)]; link != nullptr; link = link->next) {
        const int order = std::strcmp(link->name, name);
        if (order == 0)
            return link->number;
        // The chain ascends, so once a greater name turns up the wanted one cannot follow.
        if (order > 0)
            break;
    }
    return -1;
}

PLStringTable::Link** PLStringTable::InsertionPoint(const char* name) const
{
    Link* const* place = &buckets_[BucketOf(name)];
    while (*place != nullptr && std::strcmp((*place)->name, name) <= 0)
        place = &(*place)->next;
    // Map writes the new link through this pointer, though the search itself changes nothing.
    return const_cast<Link**>(place);
}

bool PLStringTable::GrowNumberTable()
{
    // Keeps the new slot count within the range of capacity_.
    if (capacity_ > INT_MAX - kNumberTableStep)
        return false;
    const size_t slots = static_cast<size_t>(capacity_) + kNumberTableStep;
    // The first call passes null and so allocates afresh. On failure the old block stays valid and
    // numberTable_ still points at it. New slots are not set; only those below entryCount_ may be
    // read.
    void* grown = std::realloc(numberTable_, slots * sizeof(char*));
    if (grown == nullptr)
        return false;
    numberTable_ = static_cast<char**>(grown);
    capacity_ = static_cast<int32_t>(slots);
    return true;
}

char* PLStringTable::NewRecord(const char* name, int32_t number, void* data)
{
    const size_t length = std::strlen(name);
    char* record = static_cast<char*>(std::malloc(RecordSize(length)));
    if (record == nullptr)
        return nullptr;
    std::memcpy(record, name, length + 1);
    std::memcpy(record + length + 1, &number, sizeof number);
    std::memcpy(record + length + 1 + sizeof number, &data, sizeof data);
    return record;
}

void* PLStringTable::RecordData(const char* record)
{
    void* data;
    std::memcpy(&data, record + std::strlen(record) + 1 + sizeof(int32_t), sizeof data);
    return data;
}

int PLStringTable::Map(const char* name, void* data)
{
    const int known = LookupName(name);
    if (known >= 0)
        return known;
    // Keeps the increment below from overflowing.
    if (entryCount_ == INT_MAX)
        return -1;

    // This points into the chain itself, so the chain must not change before the link is stored
    // there.
    Link** place = InsertionPoint(name);
    Link* link = static_cast<Link*>(std::malloc(sizeof(Link)));
    if (link == nullptr)
        return -1;
    // With 100 names mapped and 100 slots, the next name grows the table to 200. If the record
    // then cannot be allocated, the larger table simply stays for later names.
    if (entryCount_ == capacity_ && !GrowNumberTable()) {
        std::free(link);
        return -1;
    }
    char* record = NewRecord(name, entryCount_, data);
    if (record == nullptr) {
        std::free(link);
        return -1;
    }
    // All allocations have succeeded by now, so slot, chain and count change together or not at
    // all.
    numberTable_[entryCount_] = record;

    link->next = *place;
    link->name = record;
    link->number = entryCount_;
    ++entryCount_;
    *place = link;
    return entryCount_ - 1;
}

char* PLStringTable::Lookup(int number) const
{
    // A removed number passes this check, but its slot holds null.
    if (number < 0 || number >= entryCount_)
        return nullptr;
    return numberTable_[number];
}

void* PLStringTable::LookupData(int number) const
{
    const char* record = Lookup(number);
    return record != nullptr ? RecordData(record) : nullptr;
}

void PLStringTable::Visit(VisitCallback callback, void* context) const
{
    VisitChains(buckets_, bucketCount_, callback, context);
}

void PLStringTable::Visit(ConstVisitCallback callback, void* context) const
{
    VisitChains(buckets_, bucketCount_, callback, context);
}

int PLStringTable::Remove(const char* name)
{
    // The whole chain is walked, without relying on its order.
    for (Link** place = &buckets_[BucketOf(name)]; *place != nullptr; place = &(*place)->next) {
        Link* link = *place;
        if (std::strcmp(link->name, name) != 0)
            continue;
        // Cleared while the link still exists to supply the number. entryCount_ is not lowered,
        // which is what keeps the number from being given again.
        numberTable_[link->number] = nullptr;
        // `name` may be this very record, as when a Visit callback removes the name it was given,
        // so it must not be read after this.
        std::free(link->name);
        *place = link->next;
        std::free(link);
        return 1;
    }
    return 1;
}

void PLStringTable::ReleaseAll()
{
    for (uint32_t bucket = 0; bucket < bucketCount_; ++bucket) {
        for (Link* link = buckets_[bucket]; link != nullptr;) {
            Link* next = link->next;
            // Only the link is freed here; its record is also held by the number table and is
            // freed once, below.
            std::free(link);
            link = next;
        }
        buckets_[bucket] = nullptr;
    }
    // Removed entries have null slots: their records went at removal.
    for (int32_t number = 0; number < entryCount_; ++number)
        std::free(numberTable_[number]);
    std::free(numberTable_);
    numberTable_ = nullptr;
    // Together with the null heads this is the state of a new table, so the table can be filled
    // again or released twice.
    entryCount_ = 0;
    capacity_ = 0;
}

bool PLStringTable::CopyFrom(const PLStringTable& other)
{
    if (other.capacity_ > 0) {
        numberTable_ = static_cast<char**>(std::malloc(static_cast<size_t>(other.capacity_) * sizeof(char*)));
        if (numberTable_ == nullptr)
            return false;
        capacity_ = other.capacity_;
    }
    // Slots are filled one by one and entryCount_ follows, so that a failure
    // part-way leaves a table that ReleaseAll can take apart.
    for (int32_t number = 0; number < other.entryCount_; ++number) {
        const char* source = other.numberTable_[number];
        char* record = nullptr;
        if (source != nullptr) {
            // Keeping each number, and a null slot for each removed one, lets numbers taken from
            // the other table work in this one.
            record = NewRecord(source, number, RecordData(source));
            if (record == nullptr) {
                ReleaseAll();
                return false;
            }
        }
        numberTable_[number] = record;
        entryCount_ = number + 1;
    }
    for (uint32_t bucket = 0; bucket < bucketCount_; ++bucket) {
        // Appending at the tail keeps the source's order, so no names need comparing.
        Link** tail = &buckets_[bucket];
        for (const Link* source = other.buckets_[bucket]; source != nullptr; source = source->next) {
            Link* link = static_cast<Link*>(std::malloc(sizeof(Link)));
            if (link == nullptr) {
                ReleaseAll();
                return false;
            }
            // Ended before it is attached, so the chain is complete whenever ReleaseAll has to
            // walk it.
            link->next = nullptr;
            // The link shares the record made above instead of copying the name again.
            link->name = numberTable_[source->number];
            link->number = source->number;
            *tail = link;
            tail = &link->next;
        }
    }
    return true;
}
