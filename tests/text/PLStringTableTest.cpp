// Tests of the string table: hashing, numbering, chains, visiting, removal
// and copies.
#include "text/PLStringTable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Holds one callback call as a value. The comparison lets EXPECT_EQ check whole vectors, so the
// order of the visit is tested along with its contents.
struct Visited {
    std::string name;
    int number;
    bool operator==(const Visited& other) const { return name == other.name && number == other.number; }
};

// The context is the vector to fill. The name is copied into a std::string, so the record outlives
// later changes to the table, and the 1 returned keeps the visit going.
int Collect(char* name, int number, void* context)
{
    static_cast<std::vector<Visited>*>(context)->push_back({name, number});
    return 1;
}

std::vector<Visited> VisitAll(const PLStringTable& table)
{
    std::vector<Visited> seen;
    table.Visit(Collect, &seen);
    return seen;
}

// Names that all fall into bucket 65, in ascending order.
const char* const kBucket65[] = {"A", "B3", "C+", "a<"};

}  // namespace

// The expected values fit a hash that multiplies by 8 and adds the next byte: "a<" gives 97 * 8 +
// 60 = 836. The bucket is the remainder by 257, so 836 - 3 * 257 = 65.
TEST(PLStringTable, HashAndBucketFollowTheNameBytes)
{
    struct Case {
        const char* name;
        // Signed, since bytes from 0x80 up count as negative: "\xE9" hashes to -23. Its bucket
        // comes from the unsigned reading, 4294967273 % 257 = 235; a signed remainder would be
        // negative and no valid index.
        int32_t hash;
        uint32_t bucket;
    };
    const Case cases[] = {
        {"abc", 7091, 152}, {"", 0, 0}, {"\xE9", -23, 235}, {"A", 65, 65}, {"a<", 836, 65}, {"B3", 579, 65},
        // Long names wrap in 32 bits.
        {"abcdefghijklmnop", 0x2F053968, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PLStringTable::Hash(c.name), c.hash);
        EXPECT_EQ(PLStringTable::BucketOf(c.name), c.bucket);
    }
}

// Mapping a known name returns its old number and uses up no new one. The data pointer passed that
// second time is dropped, so number 0 still yields &first and not &third.
TEST(PLStringTable, NumbersCountUpAndAKnownNameKeepsItsFirstData)
{
    PLStringTable table;
    int first = 1, second = 2, third = 3;
    EXPECT_EQ(table.Map("hero", &first), 0);
    EXPECT_EQ(table.Map("villain", &second), 1);
    EXPECT_EQ(table.Map("hero", &third), 0);
    EXPECT_EQ(table.GetEntryCount(), 2);

    EXPECT_STREQ(table.Lookup(0), "hero");
    EXPECT_STREQ(table.Lookup(1), "villain");
    EXPECT_EQ(table.LookupData(0), &first);
    EXPECT_EQ(table.LookupData(1), &second);
    EXPECT_EQ(table.LookupName("hero"), 0);
    EXPECT_EQ(table.LookupName("villain"), 1);
    // Names are compared case-sensitively.
    EXPECT_EQ(table.LookupName("Hero"), -1);
    EXPECT_EQ(table.LookupName("nobody"), -1);
}

// The empty name hashes to 0 and takes a number like any other, so a lookup must give -1 before it
// is mapped and 0 afterwards.
TEST(PLStringTable, EmptyNameIsAValidName)
{
    PLStringTable table;
    EXPECT_EQ(table.LookupName(""), -1);
    EXPECT_EQ(table.Map("", nullptr), 0);
    EXPECT_EQ(table.LookupName(""), 0);
    EXPECT_STREQ(table.Lookup(0), "");
    EXPECT_EQ(VisitAll(table), (std::vector<Visited>{{"", 0}}));
}

// Capacity starts at 0 and steps up when a number no longer fits: number 99 still fits in 100,
// number 100 makes it 200, and number 300 makes it 400.
TEST(PLStringTable, NumberTableGrowsByHundredKeepingEarlierNumbers)
{
    PLStringTable table;
    EXPECT_EQ(table.GetNumberTableCapacity(), 0);
    // Filled completely before any mapping, because the table is handed the addresses of these
    // elements and a later push_back could move them.
    std::vector<std::string> names;
    for (int i = 0; i < 301; ++i)
        names.push_back("name" + std::to_string(i));
    for (int i = 0; i < 301; ++i) {
        EXPECT_EQ(table.Map(names[i].c_str(), &names[i]), i);
        const int expectedCapacity = (i / 100 + 1) * 100;
        ASSERT_EQ(table.GetNumberTableCapacity(), expectedCapacity) << "after name " << i;
    }
    for (int i = 0; i < 301; ++i) {
        EXPECT_STREQ(table.Lookup(i), names[i].c_str());
        EXPECT_EQ(table.LookupData(i), &names[i]);
        EXPECT_EQ(table.LookupName(names[i].c_str()), i);
    }
}

// All these names share bucket 65, so only the chain order tells them apart. By first byte it is A
// (65), C+ (67), a< (97), whatever order they were mapped in.
TEST(PLStringTable, NamesOfOneBucketAreChainedInByteOrder)
{
    PLStringTable table;
    // Mapped out of order; the chain sorts them.
    EXPECT_EQ(table.Map("a<", nullptr), 0);
    EXPECT_EQ(table.Map("A", nullptr), 1);
    EXPECT_EQ(table.Map("C+", nullptr), 2);
    EXPECT_EQ(table.LookupName("a<"), 0);
    EXPECT_EQ(table.LookupName("A"), 1);
    EXPECT_EQ(table.LookupName("C+"), 2);
    // B3 is of the same bucket and would sort between A and C+.
    EXPECT_EQ(table.LookupName("B3"), -1);
    EXPECT_EQ(VisitAll(table), (std::vector<Visited>{{"A", 1}, {"C+", 2}, {"a<", 0}}));
}

TEST(PLStringTable, VisitGoesByBucketThenNameNotByNumber)
{
    PLStringTable table;
    table.Map("b", nullptr);   // bucket 98
    table.Map("a<", nullptr);  // bucket 65
    table.Map("abc", nullptr); // bucket 152
    table.Map("A", nullptr);   // bucket 65
    table.Map("", nullptr);    // bucket 0
    table.Map("\xE9", nullptr);// bucket 235
    EXPECT_EQ(VisitAll(table), (std::vector<Visited>{
                                   {"", 4}, {"A", 3}, {"a<", 1}, {"b", 0}, {"abc", 2}, {"\xE9", 5}}));
}

// The callback's return value steers the visit: nonzero goes on, zero ends it at once, with no
// further call.
TEST(PLStringTable, VisitStopsAtTheFirstZero)
{
    struct Counter {
        int calls = 0;
        int stopAt = 0;
    };
    // Captures nothing, so it can be passed as a plain function pointer; its state has to travel
    // through the context.
    auto countAndStop = [](char*, int, void* context) -> int {
        Counter* counter = static_cast<Counter*>(context);
        return ++counter->calls == counter->stopAt ? 0 : 1;
    };

    PLStringTable table;
    // stopAt is 1, so even a single stray call on the empty table would show in the count.
    Counter empty{0, 1};
    table.Visit(countAndStop, &empty);
    EXPECT_EQ(empty.calls, 0);

    for (const char* name : {"one", "two", "three", "four"})
        table.Map(name, nullptr);
    for (int stopAt : {1, 3}) {
        Counter counter{0, stopAt};
        table.Visit(countAndStop, &counter);
        EXPECT_EQ(counter.calls, stopAt);
    }
}

TEST(PLStringTable, VisitTakesConstCallbacks)
{
    PLStringTable table;
    table.Map("x", nullptr);
    std::string seen;
    table.Visit([](const char* name, int, void* context) -> int {
        *static_cast<std::string*>(context) += name;
        return 1;
    }, &seen);
    EXPECT_EQ(seen, "x");
}

// The names are mapped in ascending order, so number i is also the place in the chain. The four
// passes thus remove the head, both middle records and the tail.
TEST(PLStringTable, RemoveKeepsTheRestOfTheChainFindable)
{
    for (size_t removed = 0; removed < 4; ++removed) {
        SCOPED_TRACE(kBucket65[removed]);
        PLStringTable table;
        // Only the addresses matter; the values are never set or read.
        int data[4];
        for (int i = 0; i < 4; ++i)
            ASSERT_EQ(table.Map(kBucket65[i], &data[i]), i);

        EXPECT_EQ(table.Remove(kBucket65[removed]), 1);
        std::vector<Visited> expected;
        for (int i = 0; i < 4; ++i) {
            if (static_cast<size_t>(i) == removed) {
                EXPECT_EQ(table.LookupName(kBucket65[i]), -1);
                EXPECT_EQ(table.Lookup(i), nullptr);
                EXPECT_EQ(table.LookupData(i), nullptr);
            } else {
                EXPECT_EQ(table.LookupName(kBucket65[i]), i);
                EXPECT_STREQ(table.Lookup(i), kBucket65[i]);
                EXPECT_EQ(table.LookupData(i), &data[i]);
                expected.push_back({kBucket65[i], i});
            }
        }
        EXPECT_EQ(VisitAll(table), expected);
    }
}

// A number is not reused after removal: "two" had 1 and returns as 3, while 1 stays empty. The
// entry count is therefore the count of numbers given out, not of names present.
TEST(PLStringTable, RemovedNameComesBackWithANewNumber)
{
    PLStringTable table;
    table.Map("one", nullptr);
    table.Map("two", nullptr);
    table.Map("three", nullptr);
    EXPECT_EQ(table.Remove("two"), 1);
    EXPECT_EQ(table.Remove("two"), 1);
    EXPECT_EQ(table.GetEntryCount(), 3);
    EXPECT_EQ(table.Map("two", nullptr), 3);
    EXPECT_EQ(table.LookupName("two"), 3);
    EXPECT_EQ(table.Lookup(1), nullptr);
    EXPECT_STREQ(table.Lookup(3), "two");
}

// Remove returns 1 for an absent name too. The cases are an empty table, a name that would sort
// between two records of bucket 65, and "a", whose own bucket 97 is empty.
TEST(PLStringTable, RemovingAnAbsentNameChangesNothing)
{
    PLStringTable table;
    EXPECT_EQ(table.Remove("ghost"), 1);
    table.Map("A", nullptr);
    table.Map("a<", nullptr);
    EXPECT_EQ(table.Remove("B3"), 1);
    EXPECT_EQ(table.Remove("a"), 1);
    EXPECT_EQ(VisitAll(table), (std::vector<Visited>{{"A", 0}, {"a<", 1}}));
    EXPECT_EQ(table.GetEntryCount(), 2);
}

TEST(PLStringTable, NumbersNeverGivenLookUpNothing)
{
    PLStringTable table;
    EXPECT_EQ(table.Lookup(0), nullptr);
    table.Map("only", nullptr);
    // Below the range, just past the last number given, at the table's capacity of 100, and far
    // beyond it.
    for (int number : {-1, 1, 100, 1000}) {
        EXPECT_EQ(table.Lookup(number), nullptr);
        EXPECT_EQ(table.LookupData(number), nullptr);
    }
}

// Four of the names share one chain, so Visit must not need the current record after the callback
// returns: it has to know the next one beforehand.
TEST(PLStringTable, VisitCallbackMayRemoveTheNameItIsGiven)
{
    PLStringTable table;
    for (const char* name : kBucket65)
        table.Map(name, nullptr);
    table.Map("b", nullptr);
    table.Visit([](char* name, int, void* context) -> int {
        // Remove's result doubles as the callback's answer; its 1 keeps the visit going.
        return static_cast<PLStringTable*>(context)->Remove(name);
    }, &table);
    EXPECT_TRUE(VisitAll(table).empty());
    for (int number = 0; number < 5; ++number)
        EXPECT_EQ(table.Lookup(number), nullptr);
}

// A copy takes over the numbering as well, including the empty slot 1 left by "gone".
TEST(PLStringTable, CopiesOwnTheirStorage)
{
    int data[3];
    PLStringTable original;
    original.Map("A", &data[0]);
    original.Map("gone", &data[1]);
    original.Map("a<", &data[2]);
    original.Remove("gone");

    PLStringTable constructed(original);
    PLStringTable assigned;
    // Gives the target contents of its own, which the assignment has to discard.
    assigned.Map("old", nullptr);
    assigned = original;
    PLStringTable& alias = assigned;
    // Self-assignment must leave the table intact; releasing the old records before copying would
    // destroy the source.
    assigned = alias;

    // The original changes after the copies were made.
    original.Remove("A");
    original.Map("new", nullptr);

    for (PLStringTable* copy : {&constructed, &assigned}) {
        EXPECT_EQ(copy->GetEntryCount(), 3);
        EXPECT_EQ(copy->LookupName("A"), 0);
        EXPECT_EQ(copy->LookupName("a<"), 2);
        EXPECT_EQ(copy->LookupName("old"), -1);
        EXPECT_EQ(copy->LookupName("new"), -1);
        EXPECT_EQ(copy->Lookup(1), nullptr);
        EXPECT_NE(copy->Lookup(0), original.Lookup(0));
        // The data pointers are carried over as they are; what they point to is not duplicated.
        EXPECT_EQ(copy->LookupData(0), &data[0]);
        EXPECT_EQ(copy->LookupData(2), &data[2]);
        EXPECT_EQ(VisitAll(*copy), (std::vector<Visited>{{"A", 0}, {"a<", 2}}));
        // Each table counts on by itself: the original has already given 3 to "new", yet both
        // copies give 3 to "gone".
        EXPECT_EQ(copy->Map("gone", nullptr), 3);
    }
    // Each table releases only its own records when it goes (the sanitizer
    // build reports any double release).
}
