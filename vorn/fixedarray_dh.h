// CFixedArrayDH<T>: a pool of a fixed number of plain records with a free list and a
// list of the records in use, linked through the records themselves.
//
// T's last two members must be `T* m_pNext; T* m_pPrev;`; the pool owns them and the
// rest of the record is the owner's payload. The block is zero-filled once; records are
// never constructed or destroyed, and a reused record keeps what its last user left.
// The free list is last in, first out; the used list has the newest allocation first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "vorn/failreport.h"

template <class T>
class CFixedArrayDH {
public:
    explicit CFixedArrayDH(uint32_t n) : m_nCapacity(n), m_pItems(nullptr), m_pFree(nullptr), m_pUsed(nullptr) {
        if (n == 0) return;  // an empty pool: every Alloc returns null
        m_pItems = static_cast<T*>(std::calloc(n, sizeof(T)));
        FailCheckMemory(m_pItems);
        for (uint32_t i = 0; i + 1 < n; ++i) m_pItems[i].m_pNext = &m_pItems[i + 1];
        m_pItems[n - 1].m_pNext = nullptr;
        m_pFree = &m_pItems[0];
    }
    ~CFixedArrayDH() {
        std::free(m_pItems);
        m_pItems = nullptr;
    }
    CFixedArrayDH(const CFixedArrayDH&) = delete;
    CFixedArrayDH& operator=(const CFixedArrayDH&) = delete;

    // A record moved from the free list to the head of the used list; null when the
    // pool is exhausted (the owner decides whether that is an error).
    T* Alloc() {
        T* item = m_pFree;
        if (!item) return nullptr;
        m_pFree = item->m_pNext;
        item->m_pPrev = nullptr;
        if (m_pUsed) m_pUsed->m_pPrev = item;
        item->m_pNext = m_pUsed;
        m_pUsed = item;
        return item;
    }

    // Returns a record in use to the free list. A pointer that is not a record of this
    // pool would corrupt memory through the links, so it is refused in every build.
    void Free(T* item) {
        FailCheckIndex(Owns(item));
        if (item->m_pPrev)
            item->m_pPrev->m_pNext = item->m_pNext;
        else
            m_pUsed = m_pUsed->m_pNext;
        if (item->m_pNext) item->m_pNext->m_pPrev = item->m_pPrev;
        item->m_pNext = m_pFree;
        m_pFree = item;
    }

    // The most recent allocation, null when none is in use.
    T* First() const { return m_pUsed; }

    // The next older record in use, null at the end. Take it before freeing item:
    // Free overwrites the links.
    T* Next(T* item) const {
        FailAssert(item!=NULL);
        if (!item) return nullptr;
        return item->m_pNext;
    }

    // True when item is one of this pool's records (in use or free).
    bool Owns(const T* item) const {
        if (!item || !m_pItems) return false;
        const uintptr_t begin = reinterpret_cast<uintptr_t>(m_pItems);
        const uintptr_t p = reinterpret_cast<uintptr_t>(item);
        if (p < begin) return false;
        const uintptr_t offset = p - begin;
        return offset % sizeof(T) == 0 && offset / sizeof(T) < m_nCapacity;
    }

    uint32_t m_nCapacity;
    T* m_pItems;
    T* m_pFree;
    T* m_pUsed;
};
