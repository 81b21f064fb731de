// String-keyed chained hash tables.
//
// CHashPtr<T> owns the objects it maps to and keeps its items on one list, newest first;
// a lookup finds the newest item of a key. COrderedHash<T> keeps its items in insertion
// order, holds its values by value and owns only its keys; a lookup finds the first item
// of a key. Keys are case-insensitive: stored and looked-up keys are upper-cased (ASCII
// a to z) before they are hashed and compared. No locks.
#pragma once

#include <cstdint>
#include <cstring>

#include "vorn/failreport.h"
#include "vorn/utils.h"

// A bucket count for about n entries: the first odd number not below n * 1.14 + 1 that
// has no odd divisor from 3 to half of it.
inline uint32_t HashTableSize(int n) {
    if (n < 0) n = 0;
    int64_t v = static_cast<int64_t>(n * 1.14) + 1;
    if (v % 2 == 0) v += 1;
    for (;;) {
        bool divisible = false;
        for (int64_t d = 3; d <= v / 2; d += 2) {
            if (v % d == 0) {
                divisible = true;
                break;
            }
        }
        if (!divisible) return static_cast<uint32_t>(v);
        v += 2;
    }
}

namespace hashptr_detail {

// Bucket of an upper-cased key. Bytes count as signed values; the running value is
// reduced modulo the size once it reaches 0x3FFFFE0, so multiplying by 32 cannot overflow.
inline uint32_t Hash(const char* key, uint32_t size) {
    uint32_t h = 0;
    for (const char* p = key; *p; ++p) {
        h = h * 32u + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(*p)));
        if (h >= 0x3FFFFE0u) h %= size;
    }
    return h < size ? h : h % size;
}

inline char* CopyKeyUpper(const char* key) {
    char* copy = new char[std::strlen(key) + 1];
    StrCopyUpper(copy, key);
    return copy;
}

// The upper-cased copy of a looked-up key. Keys shorter than 256 characters are copied into
// the object's fixed buffer; a longer key gets a heap copy, so it is compared whole and
// never written past the buffer.
class CLookupKey {
public:
    explicit CLookupKey(const char* key) : m_pHeap(nullptr), m_pKey(m_aLocal) {
        if (::strnlen(key, sizeof(m_aLocal)) < sizeof(m_aLocal)) {
            StrCopyUpper(m_aLocal, key);
        } else {
            m_pHeap = new char[std::strlen(key) + 1];
            StrCopyUpper(m_pHeap, key);
            m_pKey = m_pHeap;
        }
    }
    ~CLookupKey() { delete[] m_pHeap; }
    CLookupKey(const CLookupKey&) = delete;
    CLookupKey& operator=(const CLookupKey&) = delete;

    const char* Get() const { return m_pKey; }

private:
    char m_aLocal[256];
    char* m_pHeap;
    const char* m_pKey;
};

// The first item of the key's bucket chain whose key equals the key upper-cased, or null;
// the bucket searched is stored, for removals that follow a look-up.
template <class Item>
Item* FindInBuckets(Item* const* buckets, uint32_t size, const char* key, uint32_t& bucket) {
    if (!key) return nullptr;
    CLookupKey upper(key);
    bucket = Hash(upper.Get(), size);
    for (Item* item = buckets[bucket]; item; item = item->m_pBucketNext)
        if (StrEqual(item->m_strKey, upper.Get())) return item;
    return nullptr;
}

// Hands every item of every bucket chain to destroy and empties the buckets.
template <class Item, class Destroy>
void ClearBuckets(Item** buckets, uint32_t size, Destroy destroy) {
    for (uint32_t b = 0; b < size; ++b) {
        Item* item = buckets[b];
        while (item) {
            Item* next = item->m_pBucketNext;
            destroy(item);
            item = next;
        }
        buckets[b] = nullptr;
    }
}

}  // namespace hashptr_detail

template <class T>
struct SHashPtrItem {
    char* m_strKey;                 // upper-cased copy, owned
    SHashPtrItem* m_pBucketNext;    // next item of the same bucket
    SHashPtrItem* m_pPrev;          // toward the newest item
    SHashPtrItem* m_pNext;          // toward older items
    T* m_pValue;                    // owned
};

template <class T>
class CHashPtr {
public:
    typedef SHashPtrItem<T> Item;

    // A table needs at least one bucket.
    explicit CHashPtr(uint32_t buckets)
        : m_nSize(buckets ? buckets : 1), m_nCount(0), m_pBuckets(new Item*[m_nSize]()),
          m_pList(nullptr), m_nCurBucket(0) {}
    ~CHashPtr() {
        Clear();
        delete[] m_pBuckets;
    }
    CHashPtr(const CHashPtr&) = delete;
    CHashPtr& operator=(const CHashPtr&) = delete;

    // Adds an item; an existing item of the same key is hidden by the new one.
    Item* Insert(const char* key, T* value) {
        Item* item = new Item;
        item->m_strKey = hashptr_detail::CopyKeyUpper(key);
        item->m_pValue = value;
        uint32_t b = Hash(item->m_strKey);
        item->m_pBucketNext = m_pBuckets[b];
        m_pBuckets[b] = item;
        item->m_pPrev = nullptr;
        item->m_pNext = m_pList;
        if (m_pList) m_pList->m_pPrev = item;
        m_pList = item;
        ++m_nCount;
        return item;
    }

    // The newest item of the key (in any case), or null.
    Item* Find(const char* key) { return hashptr_detail::FindInBuckets(m_pBuckets, m_nSize, key, m_nCurBucket); }

    // Removes and deletes the item of the key with its value. The key must be present: the
    // debug build reports an absent one; the release build then changes nothing.
    void Remove(const char* key) {
        Item* hi = Find(key);
        FailAssert(hi!=NULL);
        if (!hi) return;
        Unlink(hi, m_nCurBucket);
    }

    // Removes and deletes the newest item that holds the value; nothing when none does.
    void RemoveValue(T* value) {
        for (Item* item = m_pList; item; item = item->m_pNext) {
            if (item->m_pValue == value) {
                Unlink(item, Hash(item->m_strKey));
                return;
            }
        }
    }

    // The newest item; walk on through m_pNext.
    Item* First() const { return m_pList; }
    uint32_t Count() const { return m_nCount; }

    // Deletes every item with its key and value.
    void Clear() {
        hashptr_detail::ClearBuckets(m_pBuckets, m_nSize, Delete);
        m_pList = nullptr;
        m_nCount = 0;
    }

    uint32_t Hash(const char* key) const { return hashptr_detail::Hash(key, m_nSize); }

    uint32_t m_nSize;
    uint32_t m_nCount;
    Item** m_pBuckets;
    Item* m_pList;
    uint32_t m_nCurBucket;

private:
    static void Delete(Item* item) {
        delete[] item->m_strKey;
        delete item->m_pValue;
        delete item;
    }

    void Unlink(Item* item, uint32_t b) {
        if (m_pBuckets[b] == item) {
            m_pBuckets[b] = item->m_pBucketNext;
        } else {
            Item* before = m_pBuckets[b];
            while (before && before->m_pBucketNext != item) before = before->m_pBucketNext;
            if (before) before->m_pBucketNext = item->m_pBucketNext;
        }
        if (item->m_pNext) item->m_pNext->m_pPrev = item->m_pPrev;
        if (item->m_pPrev)
            item->m_pPrev->m_pNext = item->m_pNext;
        else
            m_pList = item->m_pNext;
        Delete(item);
        --m_nCount;
    }
};

template <class T>
struct SOrderedHashItem {
    char* m_strKey;                     // upper-cased copy, owned
    SOrderedHashItem* m_pBucketNext;    // next item of the same bucket
    SOrderedHashItem* m_pBucketTail;    // in a bucket's first item: the bucket's last item
    SOrderedHashItem* m_pPrev;          // insertion order
    SOrderedHashItem* m_pNext;
    T m_Value;                          // not owned
};

template <class T>
class COrderedHash {
public:
    typedef SOrderedHashItem<T> Item;

    // A table needs at least one bucket.
    explicit COrderedHash(uint32_t buckets)
        : m_nSize(buckets ? buckets : 1), m_nCount(0), m_pBuckets(new Item*[m_nSize]()),
          m_pHead(nullptr), m_pTail(nullptr), m_nCurBucket(0) {}
    ~COrderedHash() {
        Clear();
        delete[] m_pBuckets;
    }
    COrderedHash(const COrderedHash&) = delete;
    COrderedHash& operator=(const COrderedHash&) = delete;

    // Appends an item; an existing item of the same key stays the one that is found.
    Item* Insert(const char* key, T value) {
        Item* item = new Item;
        item->m_strKey = hashptr_detail::CopyKeyUpper(key);
        item->m_pBucketNext = nullptr;
        item->m_pBucketTail = nullptr;
        item->m_pNext = nullptr;
        item->m_Value = value;
        uint32_t b = Hash(item->m_strKey);
        Item* head = m_pBuckets[b];
        if (!head) {
            m_pBuckets[b] = head = item;
        } else {
            head->m_pBucketTail->m_pBucketNext = item;
        }
        head->m_pBucketTail = item;
        if (!m_pHead) {
            m_pHead = item;
            item->m_pPrev = nullptr;
        } else {
            m_pTail->m_pNext = item;
            item->m_pPrev = m_pTail;
        }
        m_pTail = item;
        ++m_nCount;
        return item;
    }

    // The first item of the key (in any case), or null.
    Item* Find(const char* key) { return hashptr_detail::FindInBuckets(m_pBuckets, m_nSize, key, m_nCurBucket); }

    // The item after item in insertion order; null gives the first item.
    Item* Next(Item* item) const { return item ? item->m_pNext : m_pHead; }

    // Deletes every item with its key; the values are not owned.
    void Clear() {
        hashptr_detail::ClearBuckets(m_pBuckets, m_nSize, [](Item* item) {
            delete[] item->m_strKey;
            delete item;
        });
        m_pHead = m_pTail = nullptr;
        m_nCount = 0;
    }

    uint32_t Hash(const char* key) const { return hashptr_detail::Hash(key, m_nSize); }

    uint32_t m_nSize;
    uint32_t m_nCount;
    Item** m_pBuckets;
    Item* m_pHead;
    Item* m_pTail;
    uint32_t m_nCurBucket;
};
