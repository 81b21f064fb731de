/*
 * Tests two hash tables with string keys that ignore the case of the letters a to z. CHashPtr
 * deletes the values it holds, lists its items newest first and finds the newest item of a
 * repeated key. COrderedHash stores plain values, lists them in the order of insertion and finds
 * the oldest item of a repeated key. In both, an item is on a bucket chain for lookups and on a
 * list through the whole table, so the tests check the two after inserting, and for CHashPtr after
 * removing single items too.
 */
#include "vorn/hashptr.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A value that counts its destructions, to show which items a table deletes.
struct SCounted {
    explicit SCounted(int id, int* deaths) : m_nId(id), m_pDeaths(deaths) {}
    ~SCounted() { ++*m_pDeaths; }
    int m_nId;
    // Points to a counter in the test. The counter must outlive the object, so tests declare it
    // before the table.
    int* m_pDeaths;
};

TEST(HashTableSizeTest, FirstOddNumberWithoutOddDivisors) {
    struct Case {
        // The size is greater than n but need not be the next candidate: 100 gives 127, past 101,
        // 103, 107, 109 and 113. Zero and negative counts give a single bucket.
        int n;
        uint32_t size;
    } cases[] = {{20, 23}, {100, 127}, {0, 1}, {3, 5}, {1, 3}, {5, 7}, {113, 131}, {-4, 1}};
    for (const Case& c : cases) EXPECT_EQ(HashTableSize(c.n), c.size) << c.n;
}

TEST(HashTest, BucketOfKeys) {
    CHashPtr<int> table(113);
    // Each step multiplies the running value by 32 and adds the next byte, so a single character
    // hashes to its own code.
    EXPECT_EQ(table.Hash("A"), 65u);
    EXPECT_EQ(table.Hash("AB"), 112u);  // (65 * 32 + 66) mod 113
    EXPECT_EQ(table.Hash(""), 0u);
    // A byte above 0x7F counts as a negative value: 65 * 32 - 1 = 2079 = 18 * 113 + 45.
    EXPECT_EQ(table.Hash("A\xff"), 45u);
    // Long keys are reduced on the way and land in range like the short ones.
    std::string longKey(300, 'Z');
    EXPECT_LT(table.Hash(longKey.c_str()), 113u);
    // The running value is reduced as soon as it reaches 0x3FFFFE0, not only at the end:
    // reducing only at the end (with 32-bit wrapping) gives 41 here.
    EXPECT_EQ(table.Hash("TEXTURES\\WALL.BMP"), 29u);
    // With capital letters the fifth character is the first to reach that limit: 65 * 32 * 32 * 32
    // * 32 = 68157440, and 0x3FFFFE0 is 67108832.
    EXPECT_EQ(table.Hash("ZZZZZZZZZZ"), 23u);  // 8 without the reductions
    // A lone byte above 0x7F makes the value 0xFFFFFFFF, which is reduced at once.
    EXPECT_EQ(table.Hash("\xff"), 0xFFFFFFFFu % 113u);
    COrderedHash<int> ordered(23);
    // Both tables use the same hash and differ only in the bucket count: 2146 mod 23 = 7.
    EXPECT_EQ(ordered.Hash("AB"), (65u * 32 + 66) % 23);
}

TEST(CHashPtrTest, KeysAreCaseInsensitiveAndStoredUpperCase) {
    int deaths = 0;
    {
        CHashPtr<SCounted> table(113);
        SHashPtrItem<SCounted>* item = table.Insert("aBc\xe9", new SCounted(1, &deaths));
        EXPECT_STREQ(item->m_strKey, "ABC\xe9");  // only a to z change case
        for (const char* key : {"abc\xe9", "ABC\xe9", "aBc\xe9"}) {
            EXPECT_EQ(table.Find(key), item) << key;
            // Find leaves the bucket it searched in m_nCurBucket. It is the same for each
            // spelling, because the key is put in upper case before it is hashed.
            EXPECT_EQ(table.m_nCurBucket, table.Hash("ABC\xe9"));
        }
        // Bytes above 0x7F are compared as they are, so 0xC9 and 0xE9 make different keys.
        EXPECT_EQ(table.Find("ABC\xc9"), nullptr);
        EXPECT_EQ(table.Find("abc"), nullptr);
        EXPECT_EQ(table.Find(nullptr), nullptr);
        EXPECT_EQ(deaths, 0);
    }
    // Lookups deleted nothing; the value went with the table at the end of the block.
    EXPECT_EQ(deaths, 1);
}

TEST(CHashPtrTest, NewestItemOfAKeyIsFoundAndListedFirst) {
    int deaths = 0;
    CHashPtr<SCounted> table(113);
    SCounted* first = new SCounted(1, &deaths);
    table.Insert("tex", first);
    table.Insert("other", new SCounted(2, &deaths));
    SCounted* second = new SCounted(3, &deaths);
    // Inserting a key that is already there does not replace its item: the count goes to 3 and the
    // older item is hidden until this one is removed.
    table.Insert("TEX", second);
    EXPECT_EQ(table.Count(), 3u);
    EXPECT_EQ(table.Find("tex")->m_pValue, second);

    std::vector<int> order;
    for (SHashPtrItem<SCounted>* p = table.First(); p; p = p->m_pNext) order.push_back(p->m_pValue->m_nId);
    EXPECT_EQ(order, (std::vector<int>{3, 2, 1}));

    // Removing the newest uncovers the older item of the same key.
    table.Remove("Tex");
    EXPECT_EQ(deaths, 1);
    EXPECT_EQ(table.Count(), 2u);
    EXPECT_EQ(table.Find("TEX")->m_pValue, first);
    EXPECT_EQ(table.First()->m_pValue->m_nId, 2);
    // The head was removed, so the new head must have lost its back link, and the item behind it
    // must point to the new head.
    EXPECT_EQ(table.First()->m_pPrev, nullptr);
    EXPECT_EQ(table.First()->m_pNext->m_pPrev, table.First());
}

TEST(CHashPtrTest, RemoveValueTakesTheNewestHolderOnly) {
    int deaths = 0;
    CHashPtr<SCounted> table(7);
    SCounted* shared = new SCounted(1, &deaths);
    table.Insert("a", shared);
    table.Insert("b", new SCounted(2, &deaths));
    table.Insert("c", shared);  // the same pointer under a second key

    // Never inserted, and on the stack, so RemoveValue must neither count it as found nor delete
    // it.
    SCounted stranger(9, &deaths);
    table.RemoveValue(&stranger);
    EXPECT_EQ(table.Count(), 3u);
    EXPECT_EQ(deaths, 0);

    // Removes the item of key c, the newest one holding the pointer, and deletes the value. The
    // item of key a stays and now holds a pointer to a deleted object, so the checks below compare
    // that pointer without following it.
    table.RemoveValue(shared);
    EXPECT_EQ(deaths, 1);
    EXPECT_EQ(table.Count(), 2u);
    EXPECT_EQ(table.Find("c"), nullptr);
    ASSERT_NE(table.Find("a"), nullptr);
    EXPECT_EQ(table.Find("a")->m_pValue, shared);
    EXPECT_EQ(table.First()->m_pValue->m_nId, 2);
    // Detach the dangling duplicate before the table deletes it a second time.
    table.Find("a")->m_pValue = new SCounted(4, &deaths);
}

TEST(CHashPtrTest, RemovalUnlinksFromMiddleOfChainAndList) {
    // One bucket: every item shares a chain, so removal must relink inside it.
    CHashPtr<int> table(1);
    for (int k = 0; k < 5; ++k) table.Insert(std::to_string(k).c_str(), new int(k));
    // The list is 4, 3, 2, 1, 0 at this point. The three removals take an item from the middle,
    // the tail and the head, which leaves 3 and 1.
    table.Remove("2");
    table.RemoveValue(table.Find("0")->m_pValue);
    table.Remove("4");
    EXPECT_EQ(table.Count(), 2u);
    std::vector<int> order;
    for (SHashPtrItem<int>* p = table.First(); p; p = p->m_pNext) order.push_back(*p->m_pValue);
    EXPECT_EQ(order, (std::vector<int>{3, 1}));
    int chain = 0;
    // Walks the chain on its own, since the list could be right while the chain still held a
    // removed item.
    for (SHashPtrItem<int>* p = table.m_pBuckets[0]; p; p = p->m_pBucketNext) ++chain;
    EXPECT_EQ(chain, 2);
    EXPECT_EQ(*table.Find("1")->m_pValue, 1);
    EXPECT_EQ(*table.Find("3")->m_pValue, 3);
}

TEST(CHashPtrTest, ClearEmptiesAndDeletesEveryValue) {
    int deaths = 0;
    CHashPtr<SCounted> table(3);
    // Ten keys in three buckets, so some chains hold several items and Clear has to follow them to
    // the end.
    for (int k = 0; k < 10; ++k) table.Insert(("key" + std::to_string(k)).c_str(), new SCounted(k, &deaths));
    table.Clear();
    EXPECT_EQ(deaths, 10);
    EXPECT_EQ(table.Count(), 0u);
    EXPECT_EQ(table.First(), nullptr);
    EXPECT_EQ(table.Find("key1"), nullptr);
    // The table must be usable again after Clear, with no pointer left to a deleted item.
    table.Insert("again", new SCounted(0, &deaths));
    EXPECT_NE(table.Find("AGAIN"), nullptr);
}

TEST(CHashPtrTest, KeysOf256AndMoreCharactersCompareWhole) {
    CHashPtr<int> table(113);
    std::string base(300, 'q');
    // The two keys are 301 characters long and differ only in the last one.
    std::string a = base + "a", b = base + "b";
    table.Insert(a.c_str(), new int(1));
    table.Insert(b.c_str(), new int(2));
    table.Insert(std::string(255, 'q').c_str(), new int(3));
    // Keys that share their first 256 characters stay apart.
    std::string upperA(300, 'Q');
    upperA += 'A';
    ASSERT_NE(table.Find(upperA.c_str()), nullptr);
    EXPECT_EQ(*table.Find(upperA.c_str())->m_pValue, 1);
    EXPECT_EQ(*table.Find(b.c_str())->m_pValue, 2);
    EXPECT_EQ(*table.Find(std::string(255, 'Q').c_str())->m_pValue, 3);
    // The stored keys have 255 and 301 characters. A comparison that stopped after 255 would
    // wrongly find one of them here.
    EXPECT_EQ(table.Find(std::string(256, 'q').c_str()), nullptr);
    // A key that is only the beginning of stored keys is not a match.
    EXPECT_EQ(table.Find(base.c_str()), nullptr);
    table.Remove(a.c_str());
    EXPECT_EQ(table.Find(a.c_str()), nullptr);
    EXPECT_EQ(table.Count(), 2u);
}

TEST(CHashPtrDeathTest, RemovingAnAbsentKey) {
    CHashPtr<int> table(5);
    table.Insert("here", new int(1));
#if VORN_ASSERTS
    EXPECT_DEATH(table.Remove("gone"), "Failed hi!=NULL *\n");
#else
    // Without assertions, removing an absent key changes nothing.
    table.Remove("gone");
    EXPECT_EQ(table.Count(), 1u);
    EXPECT_NE(table.Find("here"), nullptr);
#endif
}

TEST(COrderedHashTest, FirstItemOfAKeyIsFoundAndOrderIsInsertion) {
    COrderedHash<const char*> table(113);
    const char* words[] = {"one", "two", "three", "four"};
    table.Insert("tex", words[0]);
    table.Insert("b", words[1]);
    table.Insert("TEX", words[2]);
    table.Insert("c", words[3]);
    EXPECT_EQ(table.m_nCount, 4u);
    // The opposite of CHashPtr: the first item inserted under a key is found, not the one added
    // later.
    EXPECT_EQ(table.Find("Tex")->m_Value, words[0]);
    EXPECT_STREQ(table.Find("b")->m_strKey, "B");
    EXPECT_EQ(table.Find("d"), nullptr);
    EXPECT_EQ(table.Find(nullptr), nullptr);

    std::vector<const char*> order;
    // Next with a null argument gives the head, so one call both starts and continues the walk.
    for (SOrderedHashItem<const char*>* p = table.Next(nullptr); p; p = table.Next(p)) order.push_back(p->m_Value);
    EXPECT_EQ(order, (std::vector<const char*>{words[0], words[1], words[2], words[3]}));
    EXPECT_EQ(table.m_pTail->m_Value, words[3]);
    EXPECT_EQ(table.m_pHead->m_pPrev, nullptr);
}

TEST(COrderedHashTest, ChainsAppendAtTheirTail) {
    COrderedHash<int> table(1);
    // The single bucket makes both keys share one chain: even holds 0, 2 and 4, and odd holds 1, 3
    // and 5.
    for (int k = 0; k < 6; ++k) table.Insert(k % 2 ? "odd" : "even", k);
    std::vector<int> chain;
    for (SOrderedHashItem<int>* p = table.m_pBuckets[0]; p; p = p->m_pBucketNext) chain.push_back(p->m_Value);
    EXPECT_EQ(chain, (std::vector<int>{0, 1, 2, 3, 4, 5}));
    // The first item of a chain also points to its last one, and this pointer has to move with
    // each insertion.
    EXPECT_EQ(table.m_pBuckets[0]->m_pBucketTail->m_Value, 5);
    EXPECT_EQ(table.Find("ODD")->m_Value, 1);
    EXPECT_EQ(table.Find("even")->m_Value, 0);

    std::string longKey(400, 'w');
    table.Insert(longKey.c_str(), 7);
    EXPECT_EQ(table.Find(std::string(400, 'W').c_str())->m_Value, 7);

    table.Clear();
    EXPECT_EQ(table.m_nCount, 0u);
    EXPECT_EQ(table.Next(nullptr), nullptr);
    // Clear must have reset the bucket along with the head and the tail, or this item would be
    // appended to a deleted one.
    table.Insert("x", 8);
    EXPECT_EQ(table.Next(nullptr)->m_Value, 8);
}

}  // namespace
