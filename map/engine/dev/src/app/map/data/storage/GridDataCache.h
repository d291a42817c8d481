// Block file cache: a least-recently-used cache of byte values in memory
// (CGridDataCache), optionally backed by an index file and a data file of
// 2048-byte blocks (CGridDataFileCache). Keys are UTF-16 texts of at most 31
// units. Neither class replaces a held value: callers remove first.
#pragma once

#include <cstdint>

#include "map/engine/dev/inc/vi/vos/VFile.h"
#include "map/engine/dev/inc/vi/vos/VMapTempl.h"
#include "map/engine/dev/inc/vi/vos/VMutex.h"
#include "map/engine/dev/inc/vi/vos/VString.h"
#include "map/engine/dev/inc/vi/vos/VTempl.h"

namespace _kestu_framework {

using _kestu_vi::CVArray;
using _kestu_vi::CVString;

enum : int {
  kGridBlockSize = 2048,
  kGridEntryBytes = 104,     // an entry record in the index file
  kGridIndexHeader = 64,
  kGridKeyUnits = 31,        // a key field holds 31 units and a terminator
  kGridFirstBlockData = 1976,
  kGridNextBlockData = 2040,
  kGridIndexSaved = 1010,
};

// Number of blocks a value of `length` bytes takes (key and value at 2040
// bytes a block, the last block counted whole).
inline uint32_t GridBlocksFor(uint32_t length) { return (length + 2103u) / 2040u; }

// One entry of either cache (memory entries and index entries alike).
struct GridEntry {
  unsigned short key[kGridKeyUnits + 1];
  uint64_t firstBlock;     // 0: no blocks
  unsigned char* value;    // owned, null when not loaded
  uint32_t length;
  GridEntry* prev;         // towards the most recently used end
  GridEntry* next;         // towards the least recently used end
};

// The file pair. Called only by CGridDataCache under its mutex.
class CGridDataFileCache {
 public:
  CGridDataFileCache();
  virtual ~CGridDataFileCache();
  CGridDataFileCache(const CGridDataFileCache&) = delete;
  CGridDataFileCache& operator=(const CGridDataFileCache&) = delete;

  // Loads a cleanly saved index (state 1010) or starts both files afresh;
  // 0 only when maxEntries < 1 or memory runs out.
  int Open(const CVString& indexPath, const CVString& dataPath, int maxEntries, int maxBytes);
  // Writes the index (once per Open) and forgets every entry.
  void Save();
  // Writes the value under the key (1 when already held), evicting the
  // least recently used values when the data file is full.
  int Put(const CVString& key, const unsigned char* data, uint32_t length);
  // The entry with its value in a new buffer (the caller takes `value`), or
  // null; an unreadable value drops its entry.
  GridEntry* Find(const CVString& key);
  int IsExist(const CVString& key);
  void Remove(const CVString& key);
  int Clear();
  // Appends the keys, most recent first; 0 when the array is not empty or
  // no key is held.
  int GetKeys(CVArray<CVString, CVString&>& keys);
  int GetCount() const { return m_nCount; }
  unsigned int GetDataSize();

 private:
  void Reset();
  int LoadIndex();
  void LinkAll(int loaded);
  void MoveToHead(GridEntry* e);
  void MoveToTail(GridEntry* e);
  void DropEntry(GridEntry* e);
  int FreeChain(GridEntry* e, CVArray<unsigned int, unsigned int>& collected);
  int Evict(GridEntry* e, CVArray<unsigned int, unsigned int>& collected);
  int Allocate(uint32_t need);
  int ReadBlock(uint32_t index);
  int WriteBlock(uint32_t index);
  // A bound on chain walks: the blocks a value of that length takes, and
  // never more than the data file holds.
  uint32_t ChainLimit(uint32_t length);

  CVString m_strIndexPath;
  CVString m_strDataPath;
  _kestu_vi::CVMapStringToPtr m_keys{10};
  GridEntry* m_pEntries = nullptr;
  int m_nCount = 0;
  GridEntry* m_pHead = nullptr;
  GridEntry* m_pTail = nullptr;
  int m_nMaxEntries = 0;
  int m_nMaxBlocks = 0;
  _kestu_vi::CVFile m_fIndex;
  _kestu_vi::CVFile m_fData;
  CVArray<unsigned int, unsigned int> m_free;
  unsigned char* m_pBlock = nullptr;
  _kestu_vi::CVMutex m_mutex;
};

// Memory cache of values, with an optional file pair behind it. Every
// operation takes the cache's recursive mutex. Thread-safe.
class CGridDataCache {
 public:
  CGridDataCache();
  virtual ~CGridDataCache();
  CGridDataCache(const CGridDataCache&) = delete;
  CGridDataCache& operator=(const CGridDataCache&) = delete;

  int Init(const CVString& indexPath, const CVString& dataPath, int memoryEntries, int fileEntries, int fileBytes);
  int Put(const CVString& key, const void* data, int length, int toFile);
  // A new buffer (CVMem::Deallocate it) with a copy of the value, or null
  // with *length 0.
  void* Get(const CVString& key, int* length);
  int IsExist(const CVString& key);
  void Remove(const CVString& key, int fromFile);
  int Clear();
  int GetKeys(CVArray<CVString, CVString&>& keys);
  unsigned int GetDataSize();
  void Release();

 private:
  GridEntry* TakeTail(const CVString& key, unsigned char* value, uint32_t length);
  void MoveToHead(GridEntry* e);
  void MoveToTail(GridEntry* e);
  void LinkAll();

  _kestu_vi::CVMapStringToPtr m_keys{10};
  GridEntry* m_pEntries = nullptr;
  int m_nCapacity = 0;
  GridEntry* m_pHead = nullptr;
  GridEntry* m_pTail = nullptr;
  CGridDataFileCache* m_pFile = nullptr;
  _kestu_vi::CVMutex m_mutex;
  int m_bInit = 0;
};

// Copies a key into an entry's field; 0 for an empty key or one longer
// than 31 units.
int GridStoreKey(GridEntry* e, const CVString& key);

}  // namespace _kestu_framework
