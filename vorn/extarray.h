// CExtArray<T>: a growable array of plain records on the C heap.
//
// The block grows by a fixed step (linear growth) and never shrinks while the array
// lives. Elements are copied bitwise; no constructor or destructor of T runs, so T must
// be a plain record. Anything an element points to belongs to the array's owner.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "vorn/failreport.h"

template <class T>
class CExtArray {
public:
    explicit CExtArray(uint32_t grow = 5) : m_nGrow(grow), m_nCapacity(0), m_nCount(0), m_pData(nullptr) {}
    ~CExtArray() {
        if (m_pData) std::free(m_pData);
        m_pData = nullptr;
    }
    CExtArray(const CExtArray&) = delete;
    CExtArray& operator=(const CExtArray&) = delete;

    uint32_t Count() const { return m_nCount; }

    // Appends a bitwise copy of the item, growing the block by the step when it is full.
    void Add(const T& item) {
        if (m_nCount >= m_nCapacity) {
            // A step of 0 would never make room; grow by one record then.
            const uint32_t step = m_nGrow ? m_nGrow : 1;
            FailCheckMemory(m_nCapacity <= UINT32_MAX - step);
            // The item may be an element of this array, which the reallocation moves:
            // take its bytes first.
            alignas(T) unsigned char saved[sizeof(T)];
            std::memcpy(saved, static_cast<const void*>(&item), sizeof(T));
            Reallocate(m_nCapacity + step);
            std::memcpy(static_cast<void*>(m_pData + m_nCount), saved, sizeof(T));
        } else {
            std::memcpy(static_cast<void*>(m_pData + m_nCount), static_cast<const void*>(&item), sizeof(T));
        }
        ++m_nCount;
    }

    // Sets the count; new elements are not initialised and shrinking keeps the block.
    // A size equal to the capacity grows it as well (to size plus the step).
    void SetSize(uint32_t n) {
        if (n >= m_nCapacity) {
            FailCheckMemory(n <= UINT32_MAX - m_nGrow);
            Reallocate(n + m_nGrow);
        }
        m_nCount = n;
    }

    T& operator[](uint32_t i) {
        FailCheckIndex(i < m_nCount);
        return m_pData[i];
    }
    const T& operator[](uint32_t i) const {
        FailCheckIndex(i < m_nCount);
        return m_pData[i];
    }

    // Frees the block; the grow step stays.
    void Clear() {
        if (m_pData) std::free(m_pData);
        m_pData = nullptr;
        m_nCapacity = 0;
        m_nCount = 0;
    }

    uint32_t m_nGrow;
    uint32_t m_nCapacity;
    uint32_t m_nCount;
    T* m_pData;

private:
    void Reallocate(uint32_t capacity) {
        const size_t bytes = static_cast<size_t>(capacity) * sizeof(T);
        if (bytes == 0) {
            // Nothing to hold (size 0 with a step of 0): keep the block as it is.
            return;
        }
        void* block = std::realloc(static_cast<void*>(m_pData), bytes);
        FailCheckMemory(block);
        m_pData = static_cast<T*>(block);
        m_nCapacity = capacity;
    }
};
