/*
 * Checks a pool with a fixed number of records by the addresses it hands out. Alloc puts a record
 * at the head of the used list, which First and Next walk, and Free takes it off again; the record
 * freed last is the next one handed out. The tests compare that order with addresses inside
 * m_pItems, once against a simple model over random steps. The closing tests cover a pool of no
 * records, a null argument and pointers that are not records of the pool.
 */
#include "vorn/fixedarray_dh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace {

// The pool keeps its links in the record itself, in m_pNext and m_pPrev. The other two fields
// belong to the user and show whether their contents survive.
struct SRec {
    int32_t m_nId;
    uint8_t m_aPayload[12];
    SRec* m_pNext;
    SRec* m_pPrev;
};

std::vector<SRec*> UsedOrder(const CFixedArrayDH<SRec>& pool) {
    std::vector<SRec*> order;
    for (SRec* p = pool.First(); p; p = pool.Next(p)) order.push_back(p);
    return order;
}

// The used list must be consistently double-linked: the head has no previous record and
// each other record's m_pPrev is the record before it.
void ExpectLinksConsistent(const CFixedArrayDH<SRec>& pool) {
    SRec* prev = nullptr;
    // Follows m_pNext directly instead of calling Next, so the two raw links are checked against
    // each other. An empty list passes.
    for (SRec* p = pool.First(); p; p = p->m_pNext) {
        EXPECT_EQ(p->m_pPrev, prev);
        prev = p;
    }
}

TEST(FixedArrayTest, FreshPoolHandsOutRecordsInOrderAndListsNewestFirst) {
    CFixedArrayDH<SRec> pool(3);
    SRec* items = pool.m_pItems;
    EXPECT_EQ(pool.First(), nullptr);
    EXPECT_EQ(pool.Alloc(), &items[0]);
    EXPECT_EQ(pool.Alloc(), &items[1]);
    EXPECT_EQ(pool.Alloc(), &items[2]);
    EXPECT_EQ(pool.Alloc(), nullptr);
    EXPECT_EQ(UsedOrder(pool), (std::vector<SRec*>{&items[2], &items[1], &items[0]}));
    ExpectLinksConsistent(pool);
    // Alloc has written the links by now but must have left the zeroed user fields alone.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(items[i].m_nId, 0);
        for (uint8_t b : items[i].m_aPayload) EXPECT_EQ(b, 0);
    }
}

TEST(FixedArrayTest, FreedRecordIsReusedFirstAtTheHeadWithItsPayload) {
    CFixedArrayDH<SRec> pool(3);
    SRec* items = pool.m_pItems;
    for (int i = 0; i < 3; ++i) pool.Alloc()->m_nId = 10 + i;
    pool.Free(&items[1]);
    // Record 1 sat between 2 and 0, so both of its neighbours had to be relinked.
    EXPECT_EQ(UsedOrder(pool), (std::vector<SRec*>{&items[2], &items[0]}));
    ExpectLinksConsistent(pool);
    SRec* again = pool.Alloc();
    EXPECT_EQ(again, &items[1]);
    EXPECT_EQ(again->m_nId, 11);  // a reused record keeps what its last user left
    EXPECT_EQ(UsedOrder(pool), (std::vector<SRec*>{&items[1], &items[2], &items[0]}));
    ExpectLinksConsistent(pool);
}

TEST(FixedArrayTest, FreeingHeadOrTailKeepsTheListLinked) {
    CFixedArrayDH<SRec> pool(3);
    SRec* items = pool.m_pItems;
    for (int i = 0; i < 3; ++i) pool.Alloc();
    pool.Free(&items[2]);  // head
    EXPECT_EQ(pool.First(), &items[1]);
    ExpectLinksConsistent(pool);
    pool.Free(&items[0]);  // tail
    EXPECT_EQ(UsedOrder(pool), (std::vector<SRec*>{&items[1]}));
    ExpectLinksConsistent(pool);
    pool.Free(&items[1]);
    EXPECT_EQ(pool.First(), nullptr);
    // Last in, first out: 1, 0, 2.
    EXPECT_EQ(pool.Alloc(), &items[1]);
    EXPECT_EQ(pool.Alloc(), &items[0]);
    EXPECT_EQ(pool.Alloc(), &items[2]);
    EXPECT_EQ(pool.Alloc(), nullptr);
}

TEST(FixedArrayTest, WalkThatFreesTakesNextFirst) {
    CFixedArrayDH<SRec> pool(5);
    for (int i = 0; i < 5; ++i) pool.Alloc();
    for (SRec* p = pool.First(); p;) {
        // Free takes p off the used list, so the way on has to be read before it.
        SRec* next = pool.Next(p);
        pool.Free(p);
        p = next;
    }
    EXPECT_EQ(pool.First(), nullptr);
    int n = 0;
    while (pool.Alloc()) ++n;
    // All five records can be handed out again, so freeing during the walk lost none.
    EXPECT_EQ(n, 5);
}

// Random allocations and releases against a plain model of the two lists.
TEST(FixedArrayTest, MatchesAModelOverRandomOperations) {
    const uint32_t capacity = 16;
    CFixedArrayDH<SRec> pool(capacity);
    std::vector<SRec*> used;  // newest first
    std::vector<SRec*> freed;  // back = next handed out
    // Filled from index 15 down to 0, so back() is items[0], the first record a fresh pool hands
    // out.
    for (uint32_t i = capacity; i-- > 0;) freed.push_back(&pool.m_pItems[i]);
    // The fixed seed repeats the same operations on every run.
    std::mt19937 rng(7);
    for (int step = 0; step < 3000; ++step) {
        if (rng() % 2 == 0) {
            SRec* p = pool.Alloc();
            if (freed.empty()) {
                EXPECT_EQ(p, nullptr);
            } else {
                EXPECT_EQ(p, freed.back());
                freed.pop_back();
                used.insert(used.begin(), p);
            }
        } else if (!used.empty()) {
            SRec* p = used[rng() % used.size()];
            pool.Free(p);
            used.erase(std::find(used.begin(), used.end(), p));
            freed.push_back(p);
        }
        // Stops at the first difference, because the model and the pool would stay apart from
        // there on.
        ASSERT_EQ(UsedOrder(pool), used) << "step " << step;
    }
    ExpectLinksConsistent(pool);
}

TEST(FixedArrayTest, EmptyPoolHandsOutNothing) {
    CFixedArrayDH<SRec> pool(0);
    EXPECT_EQ(pool.Alloc(), nullptr);
    EXPECT_EQ(pool.First(), nullptr);
}

TEST(FixedArrayDeathTest, NextOfNull) {
    CFixedArrayDH<SRec> pool(2);
#if VORN_ASSERTS
    EXPECT_DEATH(pool.Next(nullptr), "> Failed item!=NULL *\n");
#else
    EXPECT_EQ(pool.Next(nullptr), nullptr);
#endif
}

// Expected with and without assertions, so there is no VORN_ASSERTS switch here.
TEST(FixedArrayDeathTest, FreeOfARecordFromElsewhereIsRefused) {
    CFixedArrayDH<SRec> pool(2);
    SRec stranger{};
    EXPECT_DEATH(pool.Free(&stranger), "> Array index out of bounds *\n");
    EXPECT_DEATH(pool.Free(nullptr), "> Array index out of bounds *\n");
    // Four bytes into the first record lies inside the array but on no record boundary, so a range
    // check alone would let it through.
    SRec* inside = reinterpret_cast<SRec*>(reinterpret_cast<uint8_t*>(pool.m_pItems) + 4);
    EXPECT_DEATH(pool.Free(inside), "> Array index out of bounds *\n");
}

}  // namespace
