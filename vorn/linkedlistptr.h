// Singly linked lists with a node per element and no tail pointer.
//
// CLinkedListPtr<T> owns the objects it points to: removing a node deletes its object,
// and destroying the list deletes them all. CSimpleList<T> holds copies of values and
// never deletes what a value points to. Walks hand out nodes; the caller reads the
// element from the node. Neither takes a lock.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vorn/failreport.h"

template <class T>
struct SLinkedListPtrNode {
    explicit SLinkedListPtrNode(T* item) : m_pNext(nullptr), m_pItem(item) {}
    ~SLinkedListPtrNode() {
        delete m_pItem;
        m_pItem = nullptr;
    }
    SLinkedListPtrNode(const SLinkedListPtrNode&) = delete;
    SLinkedListPtrNode& operator=(const SLinkedListPtrNode&) = delete;

    SLinkedListPtrNode* m_pNext;
    T* m_pItem;
};

template <class T>
class CLinkedListPtr {
public:
    typedef SLinkedListPtrNode<T> SNode;

    CLinkedListPtr() : m_pHead(nullptr), m_nCount(0) {}
    ~CLinkedListPtr() { Clear(); }
    CLinkedListPtr(const CLinkedListPtr&) = delete;
    CLinkedListPtr& operator=(const CLinkedListPtr&) = delete;

    void AddHead(T* item) {
        SNode* node = new SNode(item);
        node->m_pNext = m_pHead;
        m_pHead = node;
        ++m_nCount;
    }

    void AddTail(T* item) {
        SNode* node = new SNode(item);
        if (!m_pHead) {
            m_pHead = node;
        } else {
            SNode* last = m_pHead;
            while (last->m_pNext) last = last->m_pNext;
            last->m_pNext = node;
        }
        ++m_nCount;
    }

    // A new node right after node; at the head when node is null.
    void InsertAfter(SNode* node, T* item) {
        if (!node) {
            AddHead(item);
            return;
        }
        SNode* added = new SNode(item);
        added->m_pNext = node->m_pNext;
        node->m_pNext = added;
        ++m_nCount;
    }

    SNode* First() const { return m_pHead; }

    SNode* Next(SNode* node) const {
        if (!node) {
#if VORN_ASSERTS
            FailReportHere("Do not use Next(NULL). Use First()");
#endif
            return nullptr;
        }
        return node->m_pNext;
    }

    // Deletes the first node that holds item, and with it the object.
    void Remove(T* item) {
        if (!m_pHead) return;
        if (m_pHead->m_pItem == item) {
            RemoveHead();
            return;
        }
        for (SNode* p = m_pHead; p->m_pNext; p = p->m_pNext) {
            SNode* node = p->m_pNext;
            if (node->m_pItem == item) {
                p->m_pNext = node->m_pNext;
                delete node;
                --m_nCount;
                return;
            }
        }
    }

    void RemoveHead() {
        SNode* node = m_pHead;
        if (!node) return;
        m_pHead = node->m_pNext;
        delete node;
        --m_nCount;
    }

    // Deletes every node and its object, from the head on.
    void Clear() {
        while (m_pHead) RemoveHead();
        m_nCount = 0;
    }

    SNode* m_pHead;
    uint32_t m_nCount;
};

template <class T>
struct SSimpleListNode {
    explicit SSimpleListNode(const T& item) : m_pNext(nullptr), m_Item(item) {}

    SSimpleListNode* m_pNext;
    T m_Item;
};

template <class T>
class CSimpleList {
public:
    typedef SSimpleListNode<T> SNode;

    CSimpleList() : m_pHead(nullptr), m_nCount(0) {}
    ~CSimpleList() { RemoveAll(); }
    CSimpleList(const CSimpleList&) = delete;
    CSimpleList& operator=(const CSimpleList&) = delete;

    void AddHead(const T& item) {
        SNode* node = new SNode(item);
        node->m_pNext = m_pHead;
        m_pHead = node;
        ++m_nCount;
    }

    void AddTail(const T& item) {
        if (!m_pHead) {
            AddHead(item);
            return;
        }
        SNode* last = m_pHead;
        while (last->m_pNext) last = last->m_pNext;
        last->m_pNext = new SNode(item);
        ++m_nCount;
    }

    // The node after node; the head when node is null, so a walk starts with Next(NULL).
    SNode* Next(SNode* node) const { return node ? node->m_pNext : m_pHead; }

    uint32_t Count() const { return m_nCount; }

    SNode* Find(const T& value) const {
        for (SNode* p = m_pHead; p; p = p->m_pNext)
            if (p->m_Item == value) return p;
        return nullptr;
    }

    // Removes the first node holding value (the value itself is left alone).
    void Remove(const T& value) {
        SNode* prev = nullptr;
        for (SNode* p = m_pHead; p; prev = p, p = p->m_pNext) {
            if (p->m_Item == value) {
                RemoveAfter(prev);
                return;
            }
        }
    }

    void RemoveHead() {
        SNode* node = m_pHead;
        if (!node) return;
        m_pHead = node->m_pNext;
        delete node;
        --m_nCount;
    }

    // Removes the node after node, or the head when node is null.
    void RemoveAfter(SNode* node) {
        if (!node) {
            RemoveHead();
            return;
        }
        SNode* victim = node->m_pNext;
        if (!victim) return;
        node->m_pNext = victim->m_pNext;
        delete victim;
        --m_nCount;
    }

    void RemoveAll() {
        // Every node goes, whatever the count says.
        while (m_pHead) RemoveHead();
        m_nCount = 0;
    }

    SNode* m_pHead;
    uint32_t m_nCount;
};
