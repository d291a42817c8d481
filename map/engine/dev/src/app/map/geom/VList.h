// Doubly linked list with nodes taken from blocks of the engine allocator.
#pragma once

#include <cstring>
#include <type_traits>

#include "map/engine/dev/inc/vi/vos/VMem.h"

namespace _kestu_vi {

// Elements are stored by value, zero-filled when their node is taken and
// never destroyed, so only plain element types are allowed. Removing the last
// element frees every node block. Not thread-safe; not copyable.
template <class TYPE>
class CVList {
  static_assert(std::is_trivially_copyable_v<TYPE> && std::is_trivially_destructible_v<TYPE>,
                "CVList holds plain elements");

 public:
  struct CNode {
    CNode* pNext;
    CNode* pPrev;
    TYPE data;
  };

  explicit CVList(int blockSize = 10) : m_nBlockSize(blockSize < 1 ? 10 : blockSize) {}
  CVList(const CVList&) = delete;
  CVList& operator=(const CVList&) = delete;
  virtual ~CVList() { RemoveAll(); }

  int GetCount() const { return m_nCount; }
  bool IsEmpty() const { return m_nCount == 0; }
  CNode* GetHead() const { return m_pNodeHead; }
  CNode* GetTail() const { return m_pNodeTail; }
  // Number of node blocks held (for tests and statistics).
  int GetBlockCount() const {
    int n = 0;
    for (Block* b = m_pBlocks; b; b = b->pNext) ++n;
    return n;
  }

  // Each returns the new node, or null when no memory could be had.
  CNode* AddTail(const TYPE& element) { return InsertAfter(m_pNodeTail, element); }
  CNode* AddHead(const TYPE& element) { return InsertBefore(m_pNodeHead, element); }
  // Appends when node is null.
  CNode* InsertAfter(CNode* node, const TYPE& element) {
    if (!node) node = m_pNodeTail;
    CNode* n = NewNode(node, node ? node->pNext : nullptr);
    if (!n) return nullptr;
    n->data = element;
    if (node) {
      if (node->pNext) node->pNext->pPrev = n;
      else m_pNodeTail = n;
      node->pNext = n;
    } else {
      m_pNodeHead = m_pNodeTail = n;
    }
    return n;
  }
  // Prepends when node is null.
  CNode* InsertBefore(CNode* node, const TYPE& element) {
    if (!node) node = m_pNodeHead;
    CNode* n = NewNode(node ? node->pPrev : nullptr, node);
    if (!n) return nullptr;
    n->data = element;
    if (node) {
      if (node->pPrev) node->pPrev->pNext = n;
      else m_pNodeHead = n;
      node->pPrev = n;
    } else {
      m_pNodeHead = m_pNodeTail = n;
    }
    return n;
  }
  // The node must belong to this list.
  void RemoveAt(CNode* node) {
    if (!node) return;
    if (node == m_pNodeHead) m_pNodeHead = node->pNext;
    else node->pPrev->pNext = node->pNext;
    if (node == m_pNodeTail) m_pNodeTail = node->pPrev;
    else node->pNext->pPrev = node->pPrev;
    node->pNext = m_pNodeFree;
    m_pNodeFree = node;
    if (--m_nCount == 0) RemoveAll();
  }
  void RemoveAll() {
    m_pNodeHead = m_pNodeTail = m_pNodeFree = nullptr;
    m_nCount = 0;
    while (m_pBlocks) {
      Block* next = m_pBlocks->pNext;
      CVMem::Deallocate(m_pBlocks);
      m_pBlocks = next;
    }
  }

 private:
  struct Block {
    unsigned int nBytes;
    Block* pNext;
  };

  CNode* NewNode(CNode* prev, CNode* next) {
    if (!m_pNodeFree) {
      size_t bytes = sizeof(Block) + sizeof(CNode) * static_cast<size_t>(m_nBlockSize);
      if (bytes > 0xFFFFFFFFu) return nullptr;
      auto* block = static_cast<Block*>(CVMem::Allocate(static_cast<unsigned int>(bytes), __FILE__, __LINE__));
      if (!block) return nullptr;
      block->nBytes = static_cast<unsigned int>(bytes);
      block->pNext = m_pBlocks;
      m_pBlocks = block;
      CNode* nodes = reinterpret_cast<CNode*>(block + 1);
      for (int i = m_nBlockSize - 1; i >= 0; --i) {
        nodes[i].pNext = m_pNodeFree;
        m_pNodeFree = &nodes[i];
      }
    }
    CNode* n = m_pNodeFree;
    m_pNodeFree = n->pNext;
    n->pNext = next;
    n->pPrev = prev;
    ++m_nCount;
    std::memset(static_cast<void*>(&n->data), 0, sizeof(TYPE));
    return n;
  }

  CNode* m_pNodeHead = nullptr;
  CNode* m_pNodeTail = nullptr;
  int m_nCount = 0;
  CNode* m_pNodeFree = nullptr;
  Block* m_pBlocks = nullptr;
  int m_nBlockSize;
};

}  // namespace _kestu_vi
