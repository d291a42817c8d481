/*
 * Provides a growable byte buffer and a chain of memory blocks, both on top of CVMem. The buffer
 * keeps a capacity and a used size; Allocate starts over with nothing used, while Expand keeps the
 * used bytes and hands out room behind them.
 */
#include "map/engine/dev/inc/vi/vos/VTempl.h"

namespace _kestu_vi {

void* CVMemBuffer::Allocate(unsigned int n) {
  if (m_nCapacity < n || !m_pData) {
    Free();
    m_pData = CVMem::Allocate(n, __FILE__, __LINE__);
    if (!m_pData) {
      m_nSize = 0;
      return nullptr;
    }
    m_nCapacity = n;
  }
  m_nSize = 0;
  return m_pData;
}

// Returns the address just past the used bytes but leaves m_nSize alone, so the caller has to
// raise it after writing. With 100 of 120 bytes used, n 50 and extra 30, a new block of 180 bytes
// is made.
void* CVMemBuffer::Expand(unsigned int n, unsigned int extra) {
  if (n == 0) return nullptr;
  if (m_pData && m_nCapacity - m_nSize >= n) return static_cast<char*>(m_pData) + m_nSize;
  uint64_t want = static_cast<uint64_t>(m_nSize) + n + extra;
  if (want > 0xFFFFFFFFu) return nullptr;
  void* data = CVMem::Allocate(static_cast<unsigned int>(want), __FILE__, __LINE__);
  if (!data) return nullptr;
  if (m_pData && m_nSize) std::memcpy(data, m_pData, m_nSize);
  CVMem::Deallocate(m_pData);
  m_pData = data;
  m_nCapacity = static_cast<unsigned int>(want);
  return static_cast<char*>(m_pData) + m_nSize;
}

void CVMemBuffer::Free() {
  CVMem::Deallocate(m_pData);
  m_pData = nullptr;
  m_nCapacity = 0;
  m_nSize = 0;
}

CVPlex* CVPlex::Create(CVPlex*& head, unsigned int n, unsigned int size) {
  uint64_t bytes = sizeof(CVPlex) + static_cast<uint64_t>(n) * size;
  if (bytes > 0xFFFFFFFFu) return nullptr;
  auto* p = static_cast<CVPlex*>(CVMem::Allocate(static_cast<unsigned int>(bytes), __FILE__, __LINE__));
  if (!p) return nullptr;
  p->nBytes = static_cast<unsigned int>(bytes);
  p->pNext = head;
  head = p;
  return p;
}

void CVPlex::FreeDataChain() {
  CVPlex* p = this;
  while (p) {
    // The link sits inside the block, so it is read before the block goes.
    CVPlex* next = p->pNext;
    CVMem::Deallocate(p);
    p = next;
  }
}

}  // namespace _kestu_vi
