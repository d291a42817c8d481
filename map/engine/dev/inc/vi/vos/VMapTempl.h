// Hash maps of the engine: a fixed bucket count (17 unless re-sized by
// InitHashTable on an empty map), chains of association records taken from
// blocks of `blockSize` records. Iteration: buckets ascending, newest key
// first within a bucket. Not thread-safe.
#pragma once

#include <cstdint>
#include <new>

#include "map/engine/dev/inc/vi/vos/VString.h"
#include "map/engine/dev/inc/vi/vos/VTempl.h"

namespace _kestu_vi {

// Iteration position of the maps; null ends an iteration.
typedef void* VPOSITION;
// The start marker: all bits set.
#define VBEFORE_START_POSITION (reinterpret_cast<::_kestu_vi::VPOSITION>(~static_cast<uintptr_t>(0)))

namespace vmap_detail {

// Association record: the chain link, the bucket index (for the maps whose
// policy keeps one; the others find the bucket again from the key), the key
// and the value.
template <class KEY, class VALUE, bool kBucket>
struct AssocRecord {
  AssocRecord* pNext;
  unsigned int nHashValue;
  KEY key;
  VALUE value;
};
template <class KEY, class VALUE>
struct AssocRecord<KEY, VALUE, false> {
  AssocRecord* pNext;
  KEY key;
  VALUE value;
};

// Storage and policy shared by the five maps. KEY is the stored key type,
// KARG the type keys are passed in.
template <class KEY, class KARG, class VALUE, class Policy>
class CVMapCore {
 public:
  using CAssoc = AssocRecord<KEY, VALUE, Policy::kStoresBucket>;

  explicit CVMapCore(int blockSize) : m_nBlockSize(blockSize > 0 ? blockSize : 10) {}
  virtual ~CVMapCore() { RemoveAll(); }
  CVMapCore(const CVMapCore&) = delete;
  CVMapCore& operator=(const CVMapCore&) = delete;

  int GetCount() const { return m_nCount; }
  bool IsEmpty() const { return m_nCount == 0; }

  // Replaces the bucket table (entries are not moved: empty maps only).
  void InitHashTable(unsigned int count, int allocate = 1) {
    if (count == 0) count = 17;
    if (m_pHashTable) VDelete(m_pHashTable);
    m_pHashTable = nullptr;
    if (allocate) m_pHashTable = AllocTable(count);
    m_nHashTableSize = count;
  }

  int Lookup(KARG key, VALUE& out) const {
    if (!Policy::Valid(key)) return 0;
    unsigned int bucket;
    CAssoc* a = Find(key, bucket);
    if (!a) return 0;
    out = a->value;
    return 1;
  }

  VALUE& operator[](KARG key) { return Slot(key, nullptr); }

  // operator[] that, for a new entry, takes over `owned` (a stored form of
  // `key`) as the entry's key in place of a copy.
  VALUE& Adopt(KARG key, KEY& owned) { return Slot(key, &owned); }

  void SetAt(KARG key, const VALUE& value) {
    if (!Policy::Valid(key)) return;
    (*this)[key] = value;
  }

  int RemoveKey(KARG key) {
    if (!Policy::Valid(key) || !m_pHashTable) return 0;
    unsigned int bucket = Policy::Hash(key) % m_nHashTableSize;
    CAssoc** link = &m_pHashTable[bucket];
    for (CAssoc* a = *link; a; link = &a->pNext, a = a->pNext) {
      if (Policy::Equal(a->key, key)) {
        *link = a->pNext;
        FreeAssoc(a);
        return 1;
      }
    }
    return 0;
  }

  void RemoveAll() {
    if (m_pHashTable) {
      for (unsigned int b = 0; b < m_nHashTableSize; ++b) {
        for (CAssoc* a = m_pHashTable[b]; a; a = a->pNext) {
          a->key.~KEY();
          a->value.~VALUE();
        }
      }
      VDelete(m_pHashTable);
      m_pHashTable = nullptr;
    }
    m_nCount = 0;
    m_pFreeList = nullptr;
    if (m_pBlocks) m_pBlocks->FreeDataChain();
    m_pBlocks = nullptr;
  }

  VPOSITION GetStartPosition() const { return m_nCount == 0 ? nullptr : VBEFORE_START_POSITION; }

  // Returns the entry at pos and moves pos to the next one (null at the end).
  void GetNextAssoc(VPOSITION& pos, KEY& key, VALUE& value) const {
    CAssoc* a = NextAssoc(pos);
    if (!a) return;
    key = a->key;
    value = a->value;
  }

  // The same walk without copying: key points into the map (valid until
  // the entry changes).
  void GetNextAssocPtr(VPOSITION& pos, const KEY*& key, VALUE& value) const {
    CAssoc* a = NextAssoc(pos);
    if (!a) return;
    key = &a->key;
    value = a->value;
  }

  unsigned int GetHashTableSize() const { return m_nHashTableSize; }
  int GetBlockCount() const {
    int n = 0;
    for (CVPlex* p = m_pBlocks; p; p = p->pNext) ++n;
    return n;
  }
  bool HasHashTable() const { return m_pHashTable != nullptr; }

 protected:
  // The entry at pos (null at the end) with pos moved to the next one.
  CAssoc* NextAssoc(VPOSITION& pos) const {
    CAssoc* a = static_cast<CAssoc*>(pos);
    if (!a || !m_pHashTable) {
      pos = nullptr;
      return nullptr;
    }
    if (pos == VBEFORE_START_POSITION) {
      a = nullptr;
      for (unsigned int b = 0; b < m_nHashTableSize && !a; ++b) a = m_pHashTable[b];
      if (!a) {
        pos = nullptr;
        return nullptr;
      }
    }
    CAssoc* next = a->pNext;
    for (unsigned int b = BucketOf(a) + 1; !next && b < m_nHashTableSize; ++b) next = m_pHashTable[b];
    pos = next;
    return a;
  }

  VALUE& Slot(KARG key, KEY* owned) {
    unsigned int bucket;
    CAssoc* a = Find(key, bucket);
    if (a) return a->value;
    if (!m_pHashTable) {
      m_pHashTable = AllocTable(m_nHashTableSize);
      if (!m_pHashTable) return Spare();
    }
    a = NewAssoc();
    if (!a) return Spare();
    if (owned)
      a->key = static_cast<KEY&&>(*owned);
    else
      Policy::StoreKey(a->key, key);
    if constexpr (Policy::kStoresBucket) a->nHashValue = bucket;
    a->pNext = m_pHashTable[bucket];
    m_pHashTable[bucket] = a;
    return a->value;
  }

  CAssoc* Find(KARG key, unsigned int& bucket) const {
    bucket = Policy::Hash(key) % m_nHashTableSize;
    if (!m_pHashTable) return nullptr;
    for (CAssoc* a = m_pHashTable[bucket]; a; a = a->pNext)
      if (Policy::Equal(a->key, key)) return a;
    return nullptr;
  }

 private:
  unsigned int BucketOf(const CAssoc* a) const {
    if constexpr (Policy::kStoresBucket)
      return a->nHashValue;
    else
      return Policy::Hash(a->key) % m_nHashTableSize;
  }

  static CAssoc** AllocTable(unsigned int count) {
    if (count > 0x7FFFFFFF) return nullptr;
    return VNewArray<CAssoc*>(static_cast<int>(count), __FILE__, __LINE__);
  }

  CAssoc* NewAssoc() {
    if (!m_pFreeList) {
      CVPlex* block = CVPlex::Create(m_pBlocks, static_cast<unsigned int>(m_nBlockSize), sizeof(CAssoc));
      if (!block) return nullptr;
      CAssoc* records = static_cast<CAssoc*>(block->data());
      for (int i = m_nBlockSize - 1; i >= 0; --i) {
        records[i].pNext = m_pFreeList;
        m_pFreeList = &records[i];
      }
    }
    CAssoc* a = m_pFreeList;
    m_pFreeList = a->pNext;
    ++m_nCount;
    new (&a->key) KEY();
    new (&a->value) VALUE();
    if constexpr (Policy::kStoresBucket) a->nHashValue = 0;
    a->pNext = nullptr;
    return a;
  }

  void FreeAssoc(CAssoc* a) {
    a->key.~KEY();
    a->value.~VALUE();
    a->pNext = m_pFreeList;
    m_pFreeList = a;
    if (--m_nCount == 0) RemoveAll();
  }

  // Slot handed out when memory runs out, so that callers never write
  // through null.
  VALUE& Spare() {
    static thread_local VALUE spare;
    spare = VALUE();
    return spare;
  }

  CAssoc** m_pHashTable = nullptr;
  unsigned int m_nHashTableSize = 17;
  int m_nCount = 0;
  CAssoc* m_pFreeList = nullptr;
  int m_nBlockSize;
  CVPlex* m_pBlocks = nullptr;
};

struct WordPolicy {
  static constexpr bool kStoresBucket = false;
  static bool Valid(unsigned short) { return true; }
  static unsigned int Hash(unsigned short k) { return static_cast<unsigned int>(k) >> 4; }
  static bool Equal(unsigned short a, unsigned short b) { return a == b; }
  static void StoreKey(unsigned short& dst, unsigned short k) { dst = k; }
};

struct PtrPolicy {
  static constexpr bool kStoresBucket = false;
  static bool Valid(void*) { return true; }
  static unsigned int Hash(void* k) {
    return static_cast<unsigned int>((reinterpret_cast<uintptr_t>(k) >> 4) & 0x0FFFFFFFu);
  }
  static bool Equal(void* a, void* b) { return a == b; }
  static void StoreKey(void*& dst, void* k) { dst = k; }
};

struct ULongPolicy {
  static constexpr bool kStoresBucket = true;
  static bool Valid(unsigned int) { return true; }
  static unsigned int Hash(unsigned int k) { return k >> 4; }
  static bool Equal(unsigned int a, unsigned int b) { return a == b; }
  static void StoreKey(unsigned int& dst, unsigned int k) { dst = k; }
};

struct StringPolicy {
  static constexpr bool kStoresBucket = true;
  static bool Valid(const unsigned short* k) { return k != nullptr; }
  static unsigned int Hash(const unsigned short* k) {
    unsigned int h = 0;
    if (k)
      for (; *k; ++k) h = h * 33 + *k;
    return h;
  }
  static bool Equal(const CVString& a, const unsigned short* k) {
    if (!k || !*k) return a.IsEmpty();
    return a.Compare(k) == 0;
  }
  static void StoreKey(CVString& dst, const unsigned short* k) { dst = k; }
};

}  // namespace vmap_detail

class CVMapWordToPtr : public vmap_detail::CVMapCore<unsigned short, unsigned short, void*, vmap_detail::WordPolicy> {
 public:
  explicit CVMapWordToPtr(int blockSize = 10) : CVMapCore(blockSize) {}
};

class CVMapPtrToPtr : public vmap_detail::CVMapCore<void*, void*, void*, vmap_detail::PtrPolicy> {
 public:
  explicit CVMapPtrToPtr(int blockSize = 10) : CVMapCore(blockSize) {}
};

class CVMapULongToULong
    : public vmap_detail::CVMapCore<unsigned int, unsigned int, unsigned int, vmap_detail::ULongPolicy> {
 public:
  explicit CVMapULongToULong(int blockSize = 10) : CVMapCore(blockSize) {}
};

// String keys are UTF-16 unit arrays (a CVString converts to one); keys are
// copied into the map. Lookup of a null key answers 0; SetAt ignores it.
class CVMapStringToPtr
    : public vmap_detail::CVMapCore<CVString, const unsigned short*, void*, vmap_detail::StringPolicy> {
 public:
  explicit CVMapStringToPtr(int blockSize = 10) : CVMapCore(blockSize) {}
};

class CVMapStringToString
    : public vmap_detail::CVMapCore<CVString, const unsigned short*, CVString, vmap_detail::StringPolicy> {
 public:
  explicit CVMapStringToString(int blockSize = 10) : CVMapCore(blockSize) {}
};

}  // namespace _kestu_vi
