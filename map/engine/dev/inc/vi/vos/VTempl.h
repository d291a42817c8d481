// Growable arrays, the byte buffer and the record blocks of the hash maps.
#pragma once

#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

#include "map/engine/dev/inc/vi/vos/VMem.h"

namespace _kestu_vi {

// Growable array. Elements live in raw engine memory; class-type elements
// are constructed in place, relocated by moving bytes when the storage
// grows, and destroyed explicitly. No range checks: callers keep indices
// below m_iSize. Not thread-safe.
template <class TYPE, class ARG_TYPE = const TYPE&>
class CVArray {
 public:
  CVArray() = default;
  CVArray(const CVArray& other) { Copy(other); }
  CVArray& operator=(const CVArray& other) {
    if (this != &other) Copy(other);
    return *this;
  }
  virtual ~CVArray() { RemoveAll(); }

  // Exchanges the elements (and grow steps) of the two arrays.
  void Swap(CVArray& other) {
    std::swap(m_pData, other.m_pData);
    std::swap(m_iSize, other.m_iSize);
    std::swap(m_iMaxSize, other.m_iMaxSize);
    std::swap(m_iGrowBy, other.m_iGrowBy);
  }

  int GetSize() const { return m_iSize; }
  int GetUpperBound() const { return m_iSize - 1; }
  TYPE* GetData() { return m_pData; }
  const TYPE* GetData() const { return m_pData; }
  TYPE GetAt(int i) const { return m_pData[i]; }
  TYPE& ElementAt(int i) { return m_pData[i]; }
  void SetAt(int i, ARG_TYPE v) { m_pData[i] = v; }
  TYPE& operator[](int i) { return m_pData[i]; }
  const TYPE& operator[](int i) const { return m_pData[i]; }

  // Resizes the array (see the growth rule at Grow). A negative size counts
  // as 0; a grow step other than -1 becomes the array's step.
  void SetSize(int newSize, int growBy = -1) {
    if (newSize < 0) newSize = 0;
    if (growBy != -1) m_iGrowBy = growBy;
    if (newSize == 0) {
      RemoveAll();
      return;
    }
    if (!m_pData) {
      TYPE* data = AllocRaw(newSize);
      if (!data) return;
      ConstructRange(data, 0, newSize);
      m_pData = data;
      m_iSize = m_iMaxSize = newSize;
      return;
    }
    if (newSize <= m_iMaxSize) {
      if (newSize > m_iSize) {
        ConstructRange(m_pData, m_iSize, newSize);
      } else {
        DestroyRange(m_pData, newSize, m_iSize);
      }
      m_iSize = newSize;
      return;
    }
    int step = m_iGrowBy;
    if (step == 0) {
      step = m_iSize < 32 ? 4 : m_iSize / 8;
      if (step > 1024) step = 1024;
    }
    int64_t wanted = static_cast<int64_t>(m_iMaxSize) + step;
    int newMax = newSize > wanted ? newSize : static_cast<int>(wanted > 0x7FFFFFFF ? 0x7FFFFFFF : wanted);
    TYPE* data = AllocRaw(newMax);
    if (!data) return;
    std::memcpy(static_cast<void*>(data), static_cast<const void*>(m_pData),
                sizeof(TYPE) * static_cast<size_t>(m_iSize));
    ConstructRange(data, m_iSize, newSize);
    CVMem::Deallocate(m_pData);
    m_pData = data;
    m_iSize = newSize;
    m_iMaxSize = newMax;
  }

  // Stores a copy at the index, growing the array to index + 1 first.
  void SetAtGrow(int index, ARG_TYPE value) {
    if (index < 0) return;
    if (index >= m_iSize) {
      const TYPE* v = &value;
      if (m_pData && v >= m_pData && v < m_pData + m_iMaxSize) {
        // The value lives inside this array: copy it before growing.
        TYPE keep(value);
        SetSize(index + 1, -1);
        if (index < m_iSize) m_pData[index] = keep;
        return;
      }
      SetSize(index + 1, -1);
      if (index < m_iSize) m_pData[index] = value;
      return;
    }
    m_pData[index] = value;
  }

  // Appends a copy; returns its index.
  int Add(ARG_TYPE value) {
    int index = m_iSize;
    SetAtGrow(index, value);
    return index;
  }

  // Appends `count` elements copied from `src`; returns the former size.
  int Append(const TYPE* src, int count) {
    int old = m_iSize;
    if (!src || count <= 0) return old;
    SetSize(old + count, -1);
    if (m_iSize != old + count) return old;
    for (int i = 0; i < count; ++i) m_pData[old + i] = src[i];
    return old;
  }
  int Append(const CVArray& other) { return Append(other.m_pData, other.m_iSize); }

  // Makes this array a copy of `other`, element by element.
  void Copy(const CVArray& other) {
    if (this == &other) return;
    SetSize(other.m_iSize, -1);
    if (m_iSize != other.m_iSize) return;
    for (int i = 0; i < m_iSize; ++i) m_pData[i] = other.m_pData[i];
  }

  // Inserts `count` copies of value at the index (growing as needed).
  void InsertAt(int index, ARG_TYPE value, int count = 1) {
    if (index < 0 || count <= 0) return;
    TYPE keep(value);
    if (index >= m_iSize) {
      SetSize(index + count, -1);
    } else {
      int old = m_iSize;
      SetSize(old + count, -1);
      if (m_iSize != old + count) return;
      DestroyRange(m_pData, old, old + count);
      std::memmove(static_cast<void*>(m_pData + index + count), static_cast<const void*>(m_pData + index),
                   sizeof(TYPE) * static_cast<size_t>(old - index));
      ConstructRange(m_pData, index, index + count);
    }
    for (int i = 0; i < count && index + i < m_iSize; ++i) m_pData[index + i] = keep;
  }

  // Destroys `count` elements from the index on and closes the gap; the
  // storage is kept.
  void RemoveAt(int index, int count = 1) {
    if (index < 0 || count <= 0 || index >= m_iSize) return;
    if (count > m_iSize - index) count = m_iSize - index;
    DestroyRange(m_pData, index, index + count);
    int behind = m_iSize - (index + count);
    if (behind > 0)
      std::memmove(static_cast<void*>(m_pData + index), static_cast<const void*>(m_pData + index + count),
                   sizeof(TYPE) * static_cast<size_t>(behind));
    m_iSize -= count;
  }

  // Destroys every element and releases the storage.
  void RemoveAll() {
    if (m_pData) {
      DestroyRange(m_pData, 0, m_iSize);
      CVMem::Deallocate(m_pData);
    }
    m_pData = nullptr;
    m_iSize = m_iMaxSize = 0;
  }

  TYPE* m_pData = nullptr;
  int m_iSize = 0;
  int m_iMaxSize = 0;
  int m_iGrowBy = 0;

 private:
  static TYPE* AllocRaw(int n) {
    uint64_t bytes = sizeof(TYPE) * static_cast<uint64_t>(n);
    if (bytes == 0 || bytes > 0xFFFFFFFFu) return nullptr;
    return static_cast<TYPE*>(CVMem::Allocate(static_cast<unsigned int>(bytes), __FILE__, __LINE__));
  }
  static void ConstructRange(TYPE* data, int from, int to) {
    if (to <= from) return;
    std::memset(static_cast<void*>(data + from), 0, sizeof(TYPE) * static_cast<size_t>(to - from));
    if constexpr (!std::is_trivially_default_constructible_v<TYPE>) {
      for (int i = from; i < to; ++i) new (data + i) TYPE();
    }
  }
  static void DestroyRange(TYPE* data, int from, int to) {
    if constexpr (!std::is_trivially_destructible_v<TYPE>) {
      for (int i = from; i < to; ++i) data[i].~TYPE();
    }
  }
};

// Growable byte buffer. Callers write behind the used size and advance it
// themselves with SetSize. Not copyable; not thread-safe.
class CVMemBuffer {
 public:
  CVMemBuffer() = default;
  ~CVMemBuffer() { Free(); }
  CVMemBuffer(const CVMemBuffer&) = delete;
  CVMemBuffer& operator=(const CVMemBuffer&) = delete;

  // At least n bytes of storage (the old contents are dropped when it has to
  // grow); used size 0. Null when the memory cannot be had.
  void* Allocate(unsigned int n);
  // 1 when Allocate gave a buffer.
  int Reserve(unsigned int n) { return Allocate(n) ? 1 : 0; }
  // Room for n more bytes behind the used size (reallocating to used + n +
  // extra, keeping the bytes in use); returns the first free byte, null for
  // n = 0 or on failure. The used size is unchanged.
  void* Expand(unsigned int n, unsigned int extra = 1024);
  void Free();

  void* GetData() const { return m_pData; }
  unsigned int GetCapacity() const { return m_nCapacity; }
  unsigned int GetSize() const { return m_nSize; }
  // Sets the used size (at most the capacity).
  void SetSize(unsigned int n) { m_nSize = n <= m_nCapacity ? n : m_nCapacity; }

 private:
  void* m_pData = nullptr;
  unsigned int m_nCapacity = 0;
  unsigned int m_nSize = 0;
};

// One block of hash-map records: a byte-size word, the next block, then the
// records (the header is padded to 16 bytes so the records keep the
// alignment of their pointers).
struct CVPlex {
  unsigned int nBytes;
  CVPlex* pNext;
  void* data() { return this + 1; }
  // Allocates a block of n records of `size` bytes and links it at the head.
  static CVPlex* Create(CVPlex*& head, unsigned int n, unsigned int size);
  // Releases this block and every block after it.
  void FreeDataChain();
};

}  // namespace _kestu_vi
