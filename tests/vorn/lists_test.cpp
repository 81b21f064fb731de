/*
 * Exercises two node lists, one that stores plain values and one that owns the objects its nodes
 * point to. The Walk helpers flatten a list into a vector by following Next from node to node, so
 * the tests compare a whole order at once. SCounted's static counters show what a list destroyed:
 * the value list must leave pointees alone, while the pointer list deletes them on removal, on
 * Clear and in its destructor. The fixture zeroes these shared counters before each test.
 */
#include "vorn/linkedlistptr.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// Counts live objects so tests see which ones a list deleted.
struct SCounted {
    // Only this constructor counts, not the implicit copy constructor, so the tests hand SCounted
    // to lists by pointer to keep the totals balanced.
    explicit SCounted(int32_t id) : m_nId(id) { ++s_nLive; }
    ~SCounted() { ++s_nDeleted; --s_nLive; }
    int32_t m_nId;
    static int32_t s_nLive;
    // Rises on every destruction, whether a list, the test itself or the end of a scope caused it.
    static int32_t s_nDeleted;
};
int32_t SCounted::s_nLive = 0;
int32_t SCounted::s_nDeleted = 0;

class ListTest : public testing::Test {
protected:
    // Without this reset, the three stack objects destroyed at the end of the Find test would show
    // up in a later test's deletion count.
    void SetUp() override {
        SCounted::s_nLive = 0;
        SCounted::s_nDeleted = 0;
    }
};

std::vector<int32_t> Walk(const CSimpleList<int32_t>& list) {
    std::vector<int32_t> items;
    // For this list a null argument to Next asks for the head, so the same call both starts and
    // continues the walk.
    for (auto* n = list.Next(nullptr); n; n = list.Next(n)) items.push_back(n->m_Item);
    return items;
}

std::vector<int32_t> Walk(const CLinkedListPtr<SCounted>& list) {
    std::vector<int32_t> ids;
    // This list starts from First(), because Next(nullptr) fails an assertion when VORN_ASSERTS is
    // on. A node with a null item is reported as -1.
    for (auto* n = list.First(); n; n = list.Next(n)) ids.push_back(n->m_pItem ? n->m_pItem->m_nId : -1);
    return ids;
}

TEST_F(ListTest, SimpleListAddHeadAndAddTailOrder) {
    CSimpleList<int32_t> heads;
    EXPECT_EQ(heads.Next(nullptr), nullptr);
    for (int32_t v : {1, 2, 3}) heads.AddHead(v);
    EXPECT_EQ(Walk(heads), (std::vector<int32_t>{3, 2, 1}));
    EXPECT_EQ(heads.Count(), 3u);

    CSimpleList<int32_t> tails;
    for (int32_t v : {1, 2, 3}) tails.AddTail(v);
    EXPECT_EQ(Walk(tails), (std::vector<int32_t>{1, 2, 3}));
    tails.AddHead(0);
    tails.AddTail(4);
    EXPECT_EQ(Walk(tails), (std::vector<int32_t>{0, 1, 2, 3, 4}));
    EXPECT_EQ(tails.Count(), 5u);
}

TEST_F(ListTest, SimpleListRemovals) {
    CSimpleList<int32_t> list;
    for (int32_t v : {5, 7, 5, 9}) list.AddTail(v);
    list.Remove(5);  // only the node nearer the head
    EXPECT_EQ(Walk(list), (std::vector<int32_t>{7, 5, 9}));
    list.Remove(9);  // the last node
    EXPECT_EQ(Walk(list), (std::vector<int32_t>{7, 5}));
    list.Remove(42);  // absent: nothing happens
    EXPECT_EQ(Walk(list), (std::vector<int32_t>{7, 5}));
    EXPECT_EQ(list.Count(), 2u);

    list.AddTail(8);
    auto* first = list.Next(nullptr);
    list.RemoveAfter(first);  // removes 5
    EXPECT_EQ(Walk(list), (std::vector<int32_t>{7, 8}));
    // The list is now 7, 8, so the inner call gives the head and the outer one the last node.
    auto* last = list.Next(list.Next(nullptr));
    list.RemoveAfter(last);  // nothing after the last node
    EXPECT_EQ(Walk(list), (std::vector<int32_t>{7, 8}));
    EXPECT_EQ(list.Count(), 2u);
    list.RemoveAfter(nullptr);  // the head
    EXPECT_EQ(Walk(list), (std::vector<int32_t>{8}));
    list.RemoveHead();
    EXPECT_EQ(list.Count(), 0u);
    list.RemoveHead();  // empty: nothing happens
    list.RemoveAfter(nullptr);
    EXPECT_EQ(list.Count(), 0u);
    EXPECT_EQ(list.Next(nullptr), nullptr);
}

TEST_F(ListTest, SimpleListFindMatchesValuesAndAddresses) {
    SCounted a(1), b(2);
    CSimpleList<SCounted*> list;
    list.AddTail(&a);
    list.AddTail(&b);
    ASSERT_NE(list.Find(&b), nullptr);
    EXPECT_EQ(list.Find(&b)->m_Item, &b);
    // Find returns the list's own node, not a copy, so the match for the first item is the head
    // itself.
    EXPECT_EQ(list.Find(&a), list.Next(nullptr));
    SCounted c(2);  // equal contents, another address
    EXPECT_EQ(list.Find(&c), nullptr);
    list.Remove(&a);
    EXPECT_EQ(list.Find(&a), nullptr);
    EXPECT_EQ(list.Count(), 1u);
}

TEST_F(ListTest, SimpleListNeverDeletesWhatItPointsTo) {
    SCounted* objects[3] = {new SCounted(1), new SCounted(2), new SCounted(3)};
    {
        CSimpleList<SCounted*> list;
        for (SCounted* p : objects) list.AddHead(p);
        // AddHead left the order 3, 2, 1. This drops the node for object 3 and the next line the
        // one for object 1. With object 3 added again, RemoveAll has two nodes to clear.
        list.RemoveHead();
        list.Remove(objects[0]);
        list.AddTail(objects[2]);
        list.RemoveAll();
        EXPECT_EQ(list.Count(), 0u);
        EXPECT_EQ(list.Next(nullptr), nullptr);
        for (SCounted* p : objects) list.AddHead(p);
    }  // destroyed with three nodes
    EXPECT_EQ(SCounted::s_nDeleted, 0);
    EXPECT_EQ(SCounted::s_nLive, 3);
    // Ownership stayed with the test throughout, so it frees the objects itself, after the
    // counters have been checked.
    for (SCounted* p : objects) delete p;
}

TEST_F(ListTest, LinkedListPtrAddsAndInsertsInOrder) {
    CLinkedListPtr<SCounted> list;
    EXPECT_EQ(list.First(), nullptr);
    list.AddTail(new SCounted(2));  // empty: becomes the head
    list.AddHead(new SCounted(1));
    list.AddTail(new SCounted(4));
    EXPECT_EQ(Walk(list), (std::vector<int32_t>{1, 2, 4}));
    // The list is 1, 2, 4 and Next(First()) is the node holding 2, so 3 lands between 2 and 4. A
    // null position in the next call inserts before the head.
    list.InsertAfter(list.Next(list.First()), new SCounted(3));
    list.InsertAfter(nullptr, new SCounted(0));
    auto* last = list.First();
    while (list.Next(last)) last = list.Next(last);
    list.InsertAfter(last, new SCounted(5));
    EXPECT_EQ(Walk(list), (std::vector<int32_t>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(list.m_nCount, 6u);
}

TEST_F(ListTest, LinkedListPtrRemoveDeletesOnlyTheHeldObject) {
    CLinkedListPtr<SCounted> list;
    SCounted* objects[3] = {new SCounted(1), new SCounted(2), new SCounted(3)};
    for (SCounted* p : objects) list.AddTail(p);
    SCounted* stranger = new SCounted(9);
    list.Remove(stranger);  // not held: nothing deleted
    EXPECT_EQ(SCounted::s_nDeleted, 0);
    delete stranger;
    // Deleting the stranger raised the counter to 1, so it is cleared to leave only the list's own
    // deletions in the checks below.
    SCounted::s_nDeleted = 0;
    EXPECT_EQ(list.m_nCount, 3u);
    list.Remove(objects[1]);
    EXPECT_EQ(SCounted::s_nDeleted, 1);
    EXPECT_EQ(Walk(list), (std::vector<int32_t>{1, 3}));
    list.Remove(objects[0]);  // the head
    EXPECT_EQ(Walk(list), (std::vector<int32_t>{3}));
    EXPECT_EQ(SCounted::s_nDeleted, 2);
    list.RemoveHead();
    list.RemoveHead();  // empty: nothing happens
    // The first RemoveHead already deleted this object. The list is empty, so the stale address
    // matches nothing and the count stays at 3.
    list.Remove(objects[2]);
    EXPECT_EQ(SCounted::s_nDeleted, 3);
    EXPECT_EQ(list.m_nCount, 0u);
    // A null item is allowed and is simply not deleted.
    list.AddHead(nullptr);
    list.Remove(nullptr);
    EXPECT_EQ(list.m_nCount, 0u);
}

TEST_F(ListTest, LinkedListPtrClearAndDestructionDeleteEveryObject) {
    {
        CLinkedListPtr<SCounted> list;
        for (int32_t i = 0; i < 4; ++i) list.AddHead(new SCounted(i));
        list.Clear();
        EXPECT_EQ(SCounted::s_nLive, 0);
        EXPECT_EQ(list.m_nCount, 0u);
        EXPECT_EQ(list.First(), nullptr);
        for (int32_t i = 0; i < 5; ++i) list.AddTail(new SCounted(i));
        EXPECT_EQ(SCounted::s_nLive, 5);
    }
    EXPECT_EQ(SCounted::s_nLive, 0);
    // Clear accounts for four deletions and the list's destructor for the other five.
    EXPECT_EQ(SCounted::s_nDeleted, 9);
}

using ListDeathTest = ListTest;

// A walk over this list has to begin with First(). Passing null to Next stops the program with
// asserts on and returns null with them off, even though the list has a head.
TEST_F(ListDeathTest, LinkedListPtrNextOfNull) {
    CLinkedListPtr<SCounted> list;
    list.AddHead(new SCounted(1));
#if VORN_ASSERTS
    EXPECT_DEATH(list.Next(nullptr), "> Do not use Next\\(NULL\\)\\. Use First\\(\\) *\n");
#else
    EXPECT_EQ(list.Next(nullptr), nullptr);
#endif
}

}  // namespace
