/*
 * Stores byte values under short string keys in two layers: a fixed number of entries in memory
 * and, when configured, an index file with a data file of chained blocks behind them. Both layers
 * keep their entries in a doubly linked list, most recent at the head and emptied entries at the
 * tail, with a hash table from key to entry. CGridDataCache answers from memory first, loads a
 * miss from the file layer into its tail entry and hands out copies. The file layer works between
 * Open, which loads the index and marks it as in use, and Save, which writes it back and frees the
 * entries.
 */
#include "map/engine/dev/src/app/map/data/storage/GridDataCache.h"

#include <cstring>

#include "map/engine/dev/inc/vi/vos/VMem.h"

namespace _kestu_framework {

using _kestu_vi::CVFile;
using _kestu_vi::CVMem;
using _kestu_vi::CVMutexLock;

namespace {

// Must be tested before a link is masked: 0xFFFFFFFF & kBlockMask is 0x1FFFFF, which would pass
// for an ordinary block number.
const uint32_t kChainEnd = 0xFFFFFFFFu;
const uint32_t kBlockMask = 0x1FFFFFu;

// Assembled byte by byte, so the files are little-endian on every platform and p needs no
// alignment: the bytes 01 02 00 00 give 0x201, that is 513.
uint32_t GetU32(const unsigned char* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
void SetU32(unsigned char* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}
uint64_t GetU64(const unsigned char* p) { return uint64_t(GetU32(p)) | uint64_t(GetU32(p + 4)) << 32; }
void SetU64(unsigned char* p, uint64_t v) {
  SetU32(p, static_cast<uint32_t>(v));
  SetU32(p + 4, static_cast<uint32_t>(v >> 32));
}

// The key field of a block or an index record: at most 31 units, read
// within the 64 bytes whether or not a terminator is there.
void ReadKeyField(const unsigned char* field, unsigned short* key) {
  // Everything after the last unit is zeroed, the terminator at kGridKeyUnits included, because
  // Find compares whole key arrays with memcmp.
  int i = 0;
  for (; i < kGridKeyUnits; ++i) {
    key[i] = static_cast<unsigned short>(field[2 * i] | field[2 * i + 1] << 8);
    if (!key[i]) break;
  }
  for (; i <= kGridKeyUnits; ++i) key[i] = 0;
}
void WriteKeyField(unsigned char* field, const unsigned short* key) {
  // 31 units fill bytes 0 to 61, so the last two bytes stay zero and end even the longest key.
  std::memset(field, 0, 64);
  for (int i = 0; i < kGridKeyUnits && key[i]; ++i) {
    field[2 * i] = static_cast<unsigned char>(key[i]);
    field[2 * i + 1] = static_cast<unsigned char>(key[i] >> 8);
  }
}

// Frees the value but leaves the list links alone; the caller moves the entry to the tail or links
// the whole array again.
void ClearEntry(GridEntry* e) {
  std::memset(e->key, 0, sizeof(e->key));
  e->firstBlock = 0;
  if (e->value) CVMem::Deallocate(e->value);
  e->value = nullptr;
  e->length = 0;
}

// The entry must already be in the list: with both links null, this would set head and tail to
// null and lose the rest.
template <class Owner>
void ListUnlink(Owner& o, GridEntry* e) {
  if (e->prev) e->prev->next = e->next; else o.head = e->next;
  if (e->next) e->next->prev = e->prev; else o.tail = e->prev;
  e->prev = e->next = nullptr;
}

// Holds references to the owner's head and tail, so the list functions serve both caches and
// change their members even though ListRef is passed by value.
struct ListRef {
  GridEntry*& head;
  GridEntry*& tail;
};

void ListToHead(ListRef o, GridEntry* e) {
  if (o.head == e) return;
  ListUnlink(o, e);
  e->next = o.head;
  if (o.head) o.head->prev = e;
  o.head = e;
  if (!o.tail) o.tail = e;
}

void ListToTail(ListRef o, GridEntry* e) {
  if (o.tail == e) return;
  ListUnlink(o, e);
  e->prev = o.tail;
  if (o.tail) o.tail->next = e;
  o.tail = e;
  if (!o.head) o.head = e;
}

// Links in array order, so index 0 becomes the most recent entry and the last one the first to be
// reused.
void ListLinkArray(ListRef o, GridEntry* entries, int count) {
  o.head = o.tail = nullptr;
  for (int i = 0; i < count; ++i) {
    entries[i].prev = i > 0 ? &entries[i - 1] : nullptr;
    entries[i].next = i + 1 < count ? &entries[i + 1] : nullptr;
  }
  if (count > 0) {
    o.head = &entries[0];
    o.tail = &entries[count - 1];
  }
}

// Returns zeroed entries: no key, no value, first block 0. The size check keeps the byte count
// within 31 bits; null for a count below 1 or when memory runs out.
GridEntry* NewEntries(int count) {
  if (count < 1 || static_cast<uint64_t>(count) * sizeof(GridEntry) > 0x7FFFFFFFu) return nullptr;
  auto* e = static_cast<GridEntry*>(CVMem::Allocate(static_cast<unsigned int>(sizeof(GridEntry) * count), __FILE__, __LINE__));
  if (e) std::memset(static_cast<void*>(e), 0, sizeof(GridEntry) * count);
  return e;
}

void FreeEntries(GridEntry*& entries, int count) {
  if (!entries) return;
  for (int i = 0; i < count; ++i)
    if (entries[i].value) CVMem::Deallocate(entries[i].value);
  CVMem::Deallocate(entries);
  entries = nullptr;
}

}  // namespace

// Returns 0 and leaves the entry untouched for an empty or too long key. The remainder is zeroed
// so that a shorter key keeps no units of the previous one.
int GridStoreKey(GridEntry* e, const CVString& key) {
  int n = key.GetLength();
  if (n < 1 || n > kGridKeyUnits) return 0;
  std::memset(e->key, 0, sizeof(e->key));
  std::memcpy(e->key, key.GetBuffer(), sizeof(unsigned short) * n);
  return 1;
}

// ---- CGridDataFileCache

CGridDataFileCache::CGridDataFileCache() { m_mutex.Create(); }

CGridDataFileCache::~CGridDataFileCache() { Save(); }

void CGridDataFileCache::MoveToHead(GridEntry* e) { ListToHead({m_pHead, m_pTail}, e); }
void CGridDataFileCache::MoveToTail(GridEntry* e) { ListToTail({m_pHead, m_pTail}, e); }
// The argument is not used: the whole array is linked. Loaded entries fill its front, so the empty
// ones end up at the tail, where Put takes its entry.
void CGridDataFileCache::LinkAll(int) { ListLinkArray({m_pHead, m_pTail}, m_pEntries, m_nMaxEntries); }

// Bounds the walk along a chain, so that links forming a loop end. With 100 blocks in the file and
// a maximum of 80, a value needing 3 blocks gets 3 steps, while a damaged length needing 4000 gets
// 101. The data file must be open for its size to count.
uint32_t CGridDataFileCache::ChainLimit(uint32_t length) {
  uint32_t blocks = m_fData.IsOpened() ? m_fData.GetLength() / kGridBlockSize : 0;
  uint32_t max = static_cast<uint32_t>(m_nMaxBlocks);
  uint32_t limit = (blocks > max ? blocks : max) + 1;
  uint32_t need = GridBlocksFor(length);
  return need < limit ? need : limit;
}

// Reads into m_pBlock, the single buffer shared by the block functions, so the next read or write
// preparation overwrites it. Offsets that Seek's int could not carry and short reads give 0.
int CGridDataFileCache::ReadBlock(uint32_t index) {
  uint64_t at = uint64_t(index & kBlockMask) * kGridBlockSize;
  if (at > 0x7FFFF800u) return 0;
  if (m_fData.Seek(static_cast<int>(at), 0) != at) return 0;
  return m_fData.Read(m_pBlock, kGridBlockSize) == static_cast<unsigned int>(kGridBlockSize) ? 1 : 0;
}

int CGridDataFileCache::WriteBlock(uint32_t index) {
  uint64_t at = uint64_t(index) * kGridBlockSize;
  // Block 0 is a placeholder that holds no value, because a first block of 0 means that an entry
  // has none.
  if (index == 0 || at > 0x7FFFF800u) return 0;
  if (m_fData.Seek(static_cast<int>(at), 0) != at) return 0;
  return m_fData.Write(m_pBlock, kGridBlockSize) == static_cast<unsigned int>(kGridBlockSize) ? 1 : 0;
}

int CGridDataFileCache::Open(const CVString& indexPath, const CVString& dataPath, int maxEntries, int maxBytes) {
  if (maxEntries < 1) return 0;
  CVMutexLock lock(m_mutex);
  // Writes back and releases whatever was open under the former paths, so it must come before they
  // are replaced. Save locks m_mutex again, which requires a mutex the same thread can re-enter.
  Save();
  m_strIndexPath = indexPath;
  m_strDataPath = dataPath;
  m_nMaxEntries = maxEntries;
  m_pEntries = NewEntries(maxEntries);
  if (!m_pEntries) {
    m_nMaxEntries = 0;
    return 0;
  }
  m_keys.RemoveAll();
  m_keys.InitHashTable(static_cast<unsigned int>(maxEntries));
  m_nCount = 0;
  m_nMaxBlocks = maxBytes > 0 ? maxBytes / kGridBlockSize : 0;
  m_free.SetSize(0, maxEntries / 2 > 0 ? maxEntries / 2 : 1);
  if (!m_pBlock) m_pBlock = static_cast<unsigned char*>(CVMem::Allocate(kGridBlockSize, __FILE__, __LINE__));
  if (!m_pBlock) {
    FreeEntries(m_pEntries, m_nMaxEntries);
    m_nMaxEntries = 0;
    return 0;
  }
  // A refused index may leave some entries filled and the index file open; Reset clears and closes
  // both and starts with new files.
  if (!LoadIndex()) Reset();
  // Marks the index as open: a process that ends without Save leaves 0.
  if (m_fIndex.Open(m_strIndexPath, CVFile::modeReadWrite) || m_fIndex.Open(m_strIndexPath, CVFile::modeReadWrite | CVFile::modeCreate)) {
    unsigned char zero[4] = {0, 0, 0, 0};
    m_fIndex.Seek(4, 0);
    m_fIndex.Write(zero, 4);
    m_fIndex.Flush();
  }
  return 1;
}

// Returns 1 only when the whole index was read. Records are a 64-byte key field, the first block
// at 64 and the length at 80; after them come the number of free blocks and their indices.
int CGridDataFileCache::LoadIndex() {
  if (!m_fIndex.Open(m_strIndexPath, CVFile::modeReadWrite)) return 0;
  unsigned char header[kGridIndexHeader];
  if (m_fIndex.Read(header, kGridIndexHeader) != static_cast<unsigned int>(kGridIndexHeader)) return 0;
  if (GetU32(header + 4) != static_cast<uint32_t>(kGridIndexSaved)) return 0;
  uint32_t n = GetU32(header + 8);
  // Save writes the most recent entries first, so a smaller maximum keeps the recent ones: of 10
  // records with room for 4, the first 4 are read.
  uint32_t keep = n < static_cast<uint32_t>(m_nMaxEntries) ? n : static_cast<uint32_t>(m_nMaxEntries);
  unsigned char rec[kGridEntryBytes];
  int loaded = 0;
  for (uint32_t i = 0; i < keep; ++i) {
    if (m_fIndex.Read(rec, kGridEntryBytes) != static_cast<unsigned int>(kGridEntryBytes)) {
      m_keys.RemoveAll();
      return 0;
    }
    // A skipped record leaves its slot for the next one, so the loaded entries stay contiguous:
    // keys A, A, B end up in slots 0 and 1.
    GridEntry* e = &m_pEntries[loaded];
    ReadKeyField(rec, e->key);
    e->firstBlock = GetU64(rec + 64);
    e->length = GetU32(rec + 80);
    e->value = nullptr;
    void* seen = nullptr;
    // An entry without a key or repeating a key holds nothing usable.
    if (!e->key[0] || m_keys.Lookup(e->key, seen)) {
      std::memset(e->key, 0, sizeof(e->key));
      e->firstBlock = 0;
      e->length = 0;
      continue;
    }
    m_keys[e->key] = e;
    ++loaded;
  }
  m_nCount = loaded;
  // The free list lies behind all n records, not behind the ones kept, hence n in the offset.
  if (m_fIndex.Seek(static_cast<int>(kGridIndexHeader + kGridEntryBytes * uint64_t(n)), 0) == 0xFFFFFFFFu) {
    m_keys.RemoveAll();
    return 0;
  }
  unsigned char word[4];
  if (m_fIndex.Read(word, 4) != 4) {
    m_keys.RemoveAll();
    return 0;
  }
  uint32_t f = GetU32(word);
  if (m_nMaxBlocks > 0 && f > static_cast<uint32_t>(m_nMaxBlocks)) {
    m_keys.RemoveAll();
    return 0;
  }
  for (uint32_t i = 0; i < f; ++i) {
    if (m_fIndex.Read(word, 4) != 4) {
      m_keys.RemoveAll();
      m_free.SetSize(0);
      return 0;
    }
    uint32_t b = GetU32(word);
    // Put writes to these blocks unchecked against the maximum, so the placeholder 0 and indices
    // outside the present limit are left out: with a maximum of 64 blocks, 63 is kept and 64 is
    // not.
    if (b != 0 && b < static_cast<uint32_t>(m_nMaxBlocks)) m_free.Add(b);
  }
  m_fIndex.Close();
  // Array order equals file order here, so the order of use from the last run is restored.
  LinkAll(loaded);
  return 1;
}

// Starts an empty store under the current paths. m_pEntries and m_pBlock must be allocated; the
// files are closed before they are removed.
void CGridDataFileCache::Reset() {
  m_nCount = 0;
  m_keys.RemoveAll();
  m_free.SetSize(0);
  m_fIndex.Close();
  m_fData.Close();
  if (CVFile::IsFileExist(m_strDataPath)) {
    CVFile::Remove(m_strDataPath);
    CVFile::Remove(m_strIndexPath);
  }
  for (int i = 0; i < m_nMaxEntries; ++i) ClearEntry(&m_pEntries[i]);
  LinkAll(0);
  if (m_fData.Open(m_strDataPath, CVFile::modeReadWrite | CVFile::modeCreate)) {
    // Creates block 0, the placeholder. Allocate fails on a file without it, and with it the first
    // new block gets index 1.
    std::memset(m_pBlock, 0, kGridBlockSize);
    m_fData.Write(m_pBlock, kGridBlockSize);
    m_fData.Close();
  }
  if (m_fIndex.Open(m_strIndexPath, CVFile::modeReadWrite | CVFile::modeCreate)) {
    // The zero header carries no saved mark: LoadIndex refuses such an index, and Save writes only
    // over an index whose mark is 0.
    unsigned char zero[kGridEntryBytes] = {};
    m_fIndex.Write(zero, kGridIndexHeader);
    for (int i = 0; i < m_nMaxEntries; ++i) m_fIndex.Write(zero, kGridEntryBytes);
    m_fIndex.Close();
  }
}

// Ends the use of the store; another Open is needed afterwards. A repeated call finds no entries
// and returns at once, as happens when the destructor follows an explicit Save.
void CGridDataFileCache::Save() {
  CVMutexLock lock(m_mutex);
  if (!m_pEntries) return;
  m_fIndex.Close();
  m_fData.Close();
  if (m_fIndex.Open(m_strIndexPath, CVFile::modeReadWrite)) {
    unsigned char word[4] = {1, 1, 1, 1};
    // The index is rewritten only if it still carries the mark 0 set by Open or Reset; otherwise
    // the file is left as it is and just the memory is released.
    if (m_fIndex.Seek(4, 0) == 4 && m_fIndex.Read(word, 4) == 4 && GetU32(word) == 0 &&
        m_fIndex.Open(m_strIndexPath, CVFile::modeReadWrite | CVFile::modeCreate)) {
      unsigned char header[kGridIndexHeader] = {};
      SetU32(header + 8, static_cast<uint32_t>(m_nCount));
      m_fIndex.Write(header, kGridIndexHeader);
      unsigned char rec[kGridEntryBytes];
      GridEntry* e = m_pHead;
      // Takes the first m_nCount entries from the head, which relies on emptied entries being
      // moved behind those with keys.
      for (int i = 0; i < m_nCount && e; ++i, e = e->next) {
        std::memset(rec, 0, sizeof(rec));
        WriteKeyField(rec, e->key);
        SetU64(rec + 64, e->firstBlock);
        SetU32(rec + 80, e->length);
        m_fIndex.Write(rec, kGridEntryBytes);
      }
      SetU32(word, static_cast<uint32_t>(m_free.GetSize()));
      m_fIndex.Write(word, 4);
      for (int i = 0; i < m_free.GetSize(); ++i) {
        SetU32(word, m_free[i]);
        m_fIndex.Write(word, 4);
      }
      // The mark goes in last, over the 0 of the header: a write interrupted earlier leaves an
      // index that LoadIndex refuses.
      SetU32(word, kGridIndexSaved);
      m_fIndex.Seek(4, 0);
      m_fIndex.Write(word, 4);
    }
    m_fIndex.Close();
  }
  m_keys.RemoveAll();
  FreeEntries(m_pEntries, m_nMaxEntries);
  if (m_pBlock) CVMem::Deallocate(m_pBlock);
  m_pBlock = nullptr;
  m_pHead = m_pTail = nullptr;
  m_nCount = 0;
  m_nMaxEntries = 0;
  m_free.SetSize(0);
}

// Forgets an entry whose chain proved damaged, without touching the data file. The key leaves the
// table before it is zeroed, as the table is searched by it.
void CGridDataFileCache::DropEntry(GridEntry* e) {
  m_keys.RemoveKey(e->key);
  std::memset(e->key, 0, sizeof(e->key));
  e->firstBlock = 0;
  e->length = 0;
  MoveToTail(e);
  --m_nCount;
}

// Collects the entry's blocks: the first block's length word becomes 0 and
// the chain is followed, never further than the value's blocks or the data
// file. 0 when a block cannot be read.
int CGridDataFileCache::FreeChain(GridEntry* e, CVArray<unsigned int, unsigned int>& collected) {
  uint32_t b = static_cast<uint32_t>(e->firstBlock) & kBlockMask;
  uint32_t limit = ChainLimit(e->length);
  for (uint32_t steps = 0; b && steps < limit; ++steps) {
    if (!ReadBlock(b)) return 0;
    uint32_t next = GetU32(m_pBlock + 4);
    // Find compares this word with the entry's length, so a chain given up here no longer passes
    // for a stored value of nonzero length.
    if (steps == 0) {
      SetU32(m_pBlock, 0);
      WriteBlock(b);
    }
    collected.Add(b);
    if (next == kChainEnd) break;
    b = next & kBlockMask;
  }
  return 1;
}

// Frees the entry's blocks into `collected` and empties it.
int CGridDataFileCache::Evict(GridEntry* e, CVArray<unsigned int, unsigned int>& collected) {
  int ok = FreeChain(e, collected);
  if (e->key[0]) {
    m_keys.RemoveKey(e->key);
    --m_nCount;
  }
  std::memset(e->key, 0, sizeof(e->key));
  e->firstBlock = 0;
  e->length = 0;
  return ok;
}

// Makes m_free hold at least `need` blocks, in order: those already free, the tail's, new ones at
// the end of the file, then those of the least recent entries. With 1 free, an empty tail, 10
// blocks in the file, a maximum of 11 and 3 needed, block 10 is added and one old value evicted.
// The data file must be open.
int CGridDataFileCache::Allocate(uint32_t need) {
  CVArray<unsigned int, unsigned int> collected;
  auto have = [&]() { return static_cast<uint32_t>(collected.GetSize() + m_free.GetSize()); };
  // Put reuses the tail entry whatever the need, so its blocks are collected first; overwriting
  // firstBlock would lose them.
  if (m_pTail && m_pTail->firstBlock && !Evict(m_pTail, collected)) {
    m_free.Append(collected);
    return 0;
  }
  uint32_t fileBlocks = m_fData.GetLength() / kGridBlockSize;
  if (fileBlocks == 0) {
    m_free.Append(collected);
    return 0;
  }
  uint32_t grown = 0;
  while (have() < need && fileBlocks + grown < static_cast<uint32_t>(m_nMaxBlocks)) {
    // Blocks count from 0, so the present number of blocks is the index of the first one past the
    // end.
    collected.Add(fileBlocks + grown);
    ++grown;
  }
  for (GridEntry* e = m_pTail; e && have() < need;) {
    // Taken before the move: afterwards e->prev would be the former tail, and the walk would start
    // over.
    GridEntry* prev = e->prev;
    if (e->firstBlock) {
      if (!Evict(e, collected)) {
        m_free.Append(collected);
        return 0;
      }
      MoveToTail(e);
    }
    e = prev;
  }
  m_free.Append(collected);
  return m_free.GetSize() >= static_cast<int>(need) ? 1 : 0;
}

// Writes the value as a chain and gives it the tail entry. Takes no lock itself; CGridDataCache
// calls it under its own mutex.
int CGridDataFileCache::Put(const CVString& key, const unsigned char* data, uint32_t length) {
  if (!m_pEntries || !m_pTail || key.IsEmpty() || key.GetLength() > kGridKeyUnits) return 0;
  void* found = nullptr;
  // A key already present keeps its stored value, and the call counts as a success without
  // comparing the data.
  if (m_keys.Lookup(key.GetBuffer(), found)) return 1;
  if (!m_fData.Open(m_strDataPath, CVFile::modeReadWrite)) return 0;
  uint32_t need = GridBlocksFor(length);
  if (!Allocate(need)) {
    m_fData.Close();
    return 0;
  }
  unsigned short keyUnits[kGridKeyUnits + 1] = {};
  std::memcpy(keyUnits, key.GetBuffer(), sizeof(unsigned short) * key.GetLength());
  uint32_t done = 0;
  for (uint32_t i = 0; i < need; ++i) {
    std::memset(m_pBlock, 0, kGridBlockSize);
    // The chain follows the order of m_free: free blocks 7, 9, 4 and a need of 3 give 7 to 9, 9 to
    // 4, and the end mark in 4.
    SetU32(m_pBlock + 4, i + 1 < need ? m_free[static_cast<int>(i + 1)] : kChainEnd);
    uint32_t room;
    unsigned char* at;
    if (i == 0) {
      WriteKeyField(m_pBlock + 8, keyUnits);
      room = kGridFirstBlockData;
      at = m_pBlock + 72;
    } else {
      room = kGridNextBlockData;
      at = m_pBlock + 8;
    }
    uint32_t n = length - done < room ? length - done : room;
    // An empty value may come with null data, so nothing is copied then.
    if (n) std::memcpy(at, data + done, n);
    done += n;
    if (!WriteBlock(m_free[static_cast<int>(i)])) {
      m_fData.Close();
      return 0;
    }
  }
  // The length last: a chain cut short by a failed write keeps length 0.
  uint32_t first = m_free[0];
  unsigned char lengthField[4];
  SetU32(lengthField, length);
  const uint64_t at = uint64_t(first) * kGridBlockSize;
  const bool marked = m_fData.Seek(static_cast<int>(at), 0) == at && m_fData.Write(lengthField, 4) == 4;
  m_fData.Close();
  if (!marked) return 0;
  // The blocks leave the free list only once the length is written; after any earlier failure they
  // are still listed as free.
  m_free.RemoveAt(0, static_cast<int>(need));
  GridEntry* e = m_pTail;
  if (e->key[0]) {  // every entry holds a key: the least recent one goes
    m_keys.RemoveKey(e->key);
    --m_nCount;
  }
  std::memcpy(e->key, keyUnits, sizeof(keyUnits));
  e->firstBlock = first;
  e->length = length;
  MoveToHead(e);
  m_keys[e->key] = e;
  ++m_nCount;
  return 1;
}

// Returns the entry with a freshly read value, moved to the head. The entry owns that value until
// the caller takes the pointer and nulls it, or the next Find of the key frees it. A file that
// cannot be opened or a lack of memory gives null but keeps the entry; a damaged chain drops it.
GridEntry* CGridDataFileCache::Find(const CVString& key) {
  void* found = nullptr;
  if (!m_pEntries || key.IsEmpty() || !m_keys.Lookup(key.GetBuffer(), found)) return nullptr;
  auto* e = static_cast<GridEntry*>(found);
  if (!m_fData.Open(m_strDataPath, CVFile::modeRead)) return nullptr;
  uint32_t fileBlocks = m_fData.GetLength() / kGridBlockSize;
  uint32_t length = e->length;
  // A length that the data file cannot hold is a damaged entry: no buffer
  // of that size is made.
  if (fileBlocks < 2 || GridBlocksFor(length) > fileBlocks - 1) {
    m_fData.Close();
    DropEntry(e);
    return nullptr;
  }
  // At least one byte is asked for, so an empty value still has a buffer of its own.
  auto* value = static_cast<unsigned char*>(CVMem::Allocate(length ? length : 1, __FILE__, __LINE__));
  if (!value) {
    m_fData.Close();
    return nullptr;
  }
  uint32_t b = static_cast<uint32_t>(e->firstBlock) & kBlockMask;
  uint32_t done = 0;
  int ok = b != 0;
  uint32_t limit = ChainLimit(length);
  for (uint32_t steps = 0; ok; ++steps) {
    if (steps >= limit || !ReadBlock(b)) {
      ok = 0;
      break;
    }
    if (steps == 0) {
      // The first block names its key: a block that another value took is
      // no part of this one.
      unsigned short stored[kGridKeyUnits + 1];
      ReadKeyField(m_pBlock + 8, stored);
      // Both keys are zero-padded, so whole arrays can be compared. The length word also rejects a
      // chain that was freed or not finished, as it is 0 there while a nonzero length is expected.
      if (std::memcmp(stored, e->key, sizeof(stored)) != 0 || GetU32(m_pBlock) != length) {
        ok = 0;
        break;
      }
    }
    uint32_t room = steps == 0 ? kGridFirstBlockData : kGridNextBlockData;
    const unsigned char* at = m_pBlock + (steps == 0 ? 72 : 8);
    uint32_t n = length - done < room ? length - done : room;
    std::memcpy(value + done, at, n);
    done += n;
    if (done >= length) break;
    uint32_t next = GetU32(m_pBlock + 4);
    // The chain ends although bytes are still owed, so the value is incomplete and is not
    // returned.
    if (next == kChainEnd || !(next & kBlockMask)) {
      ok = 0;
      break;
    }
    b = next & kBlockMask;
  }
  m_fData.Close();
  if (!ok) {
    CVMem::Deallocate(value);
    DropEntry(e);
    return nullptr;
  }
  MoveToHead(e);
  if (e->value) CVMem::Deallocate(e->value);
  e->value = value;
  return e;
}

// Looks in the table alone: a key found here can still fail in Find when its blocks turn out
// damaged.
int CGridDataFileCache::IsExist(const CVString& key) {
  void* found = nullptr;
  return !key.IsEmpty() && m_keys.Lookup(key.GetBuffer(), found) ? 1 : 0;
}

void CGridDataFileCache::Remove(const CVString& key) {
  CVMutexLock lock(m_mutex);
  void* found = nullptr;
  if (key.IsEmpty() || !m_keys.Lookup(key.GetBuffer(), found)) return;
  auto* e = static_cast<GridEntry*>(found);
  m_keys.RemoveKey(key.GetBuffer());
  --m_nCount;
  MoveToTail(e);
  if (m_fData.Open(m_strDataPath, CVFile::modeReadWrite)) {
    // The blocks go straight into the free list. If the data file cannot be opened, the entry is
    // forgotten all the same.
    FreeChain(e, m_free);
    m_fData.Close();
  }
  // Cleared last, because FreeChain needs the first block and the length.
  std::memset(e->key, 0, sizeof(e->key));
  e->firstBlock = 0;
  e->length = 0;
}

int CGridDataFileCache::Clear() {
  CVMutexLock lock(m_mutex);
  if (!m_pEntries) return 0;
  m_fIndex.Close();
  m_fData.Close();
  // Reset removes the index only when the data file exists, so both are removed here first.
  CVFile::Remove(m_strIndexPath);
  CVFile::Remove(m_strDataPath);
  Reset();
  return 1;
}

// Lists the keys from the most recent on. The array must come in empty, otherwise nothing is added
// and the result is 0.
int CGridDataFileCache::GetKeys(CVArray<CVString, CVString&>& keys) {
  if (keys.GetSize() != 0 || m_nCount < 1) return 0;
  GridEntry* e = m_pHead;
  for (int i = 0; i < m_nCount && e; ++i, e = e->next) {
    CVString k(e->key);
    keys.Add(k);
  }
  return 1;
}

// Measures through a separate handle when the data file is closed, leaving m_fData closed. The
// placeholder block counts too, so an emptied store is not 0 bytes.
unsigned int CGridDataFileCache::GetDataSize() {
  if (m_fData.IsOpened()) return m_fData.GetLength();
  CVFile f;
  if (!f.Open(m_strDataPath, CVFile::modeRead)) return 0;
  return f.GetLength();
}

// ---- CGridDataCache

CGridDataCache::CGridDataCache() { m_mutex.Create(); }

CGridDataCache::~CGridDataCache() { Release(); }

void CGridDataCache::MoveToHead(GridEntry* e) { ListToHead({m_pHead, m_pTail}, e); }
void CGridDataCache::MoveToTail(GridEntry* e) { ListToTail({m_pHead, m_pTail}, e); }
void CGridDataCache::LinkAll() { ListLinkArray({m_pHead, m_pTail}, m_pEntries, m_nCapacity); }

// Frees the memory entries and lets the file layer write its index before it is deleted. The cache
// then refuses Put and Get until the next Init.
void CGridDataCache::Release() {
  CVMutexLock lock(m_mutex);
  m_keys.RemoveAll();
  FreeEntries(m_pEntries, m_nCapacity);
  m_nCapacity = 0;
  m_pHead = m_pTail = nullptr;
  if (m_pFile) {
    m_pFile->Save();
    delete m_pFile;
    m_pFile = nullptr;
  }
  m_bInit = 0;
}

int CGridDataCache::Init(const CVString& indexPath, const CVString& dataPath, int memoryEntries, int fileEntries, int fileBytes) {
  if (memoryEntries < 0 || fileEntries < 0) return 0;
  CVMutexLock lock(m_mutex);
  // Drops the former contents, and saves the former file layer, before the new one opens what may
  // be the same files.
  Release();
  m_nCapacity = memoryEntries > 2 ? memoryEntries : 2;
  m_pEntries = NewEntries(m_nCapacity);
  if (!m_pEntries) {
    m_nCapacity = 0;
    return 0;
  }
  m_keys.InitHashTable(static_cast<unsigned int>(m_nCapacity));
  // A file layer has at least 2 entries, as the memory does; 0 entries or fewer than 1 byte leave
  // it out.
  if (fileEntries == 1) fileEntries = 2;
  if (fileEntries >= 1 && fileBytes >= 1) {
    m_pFile = new (std::nothrow) CGridDataFileCache();
    if (m_pFile && !m_pFile->Open(indexPath, dataPath, fileEntries, fileBytes)) {
      // The cache works from memory alone.
      delete m_pFile;
      m_pFile = nullptr;
    }
  }
  LinkAll();
  m_bInit = 1;
  return 1;
}

// The least recently used entry, refilled with the key and value and moved
// to the head (its previous value freed).
GridEntry* CGridDataCache::TakeTail(const CVString& key, unsigned char* value, uint32_t length) {
  // Takes ownership of value. The key must have 1 to kGridKeyUnits units, since the result of
  // GridStoreKey is not checked, and must not be in the table yet; Put and Get ensure both.
  GridEntry* e = m_pTail;
  if (e->key[0]) m_keys.RemoveKey(e->key);
  if (e->value) CVMem::Deallocate(e->value);
  GridStoreKey(e, key);
  e->value = value;
  e->length = length;
  e->firstBlock = 0;
  MoveToHead(e);
  m_keys[e->key] = e;
  return e;
}

// Keeps a copy of the data, so the caller's buffer stays its own. Null data is accepted only with
// length 0.
int CGridDataCache::Put(const CVString& key, const void* data, int length, int toFile) {
  CVMutexLock lock(m_mutex);
  if (!m_bInit || key.IsEmpty() || key.GetLength() > kGridKeyUnits || length < 0 || (!data && length > 0)) return 0;
  auto* copy = static_cast<unsigned char*>(CVMem::Allocate(length > 0 ? static_cast<unsigned int>(length) : 1, __FILE__, __LINE__));
  if (!copy) return 0;
  if (length > 0) std::memcpy(copy, data, static_cast<size_t>(length));
  void* found = nullptr;
  bool kept = false;
  // A key already in memory keeps its old value and its place in the list; the new copy is freed
  // at the end.
  if (!m_keys.Lookup(key.GetBuffer(), found)) {
    TakeTail(key, copy, static_cast<uint32_t>(length));
    kept = true;
  }
  int result = 1;
  // The result is then that of the file layer: 0 can be returned although the value is now held in
  // memory. Without a file layer, toFile has no effect.
  if (toFile && m_pFile) result = m_pFile->Put(key, static_cast<const unsigned char*>(data), static_cast<uint32_t>(length));
  if (!kept) CVMem::Deallocate(copy);
  return result;
}

// Returns a new buffer that the caller must free with CVMem::Deallocate, or null. An empty value
// gives a buffer with *length 0, which tells it from a missing key.
void* CGridDataCache::Get(const CVString& key, int* length) {
  CVMutexLock lock(m_mutex);
  if (length) *length = 0;
  if (!m_bInit || key.IsEmpty()) return nullptr;
  void* found = nullptr;
  GridEntry* e = nullptr;
  if (m_keys.Lookup(key.GetBuffer(), found)) {
    e = static_cast<GridEntry*>(found);
    MoveToHead(e);
  } else if (m_pFile && key.GetLength() <= kGridKeyUnits) {
    GridEntry* fe = m_pFile->Find(key);
    if (!fe) return nullptr;
    unsigned char* loaded = fe->value;
    // The buffer passes to the memory entry without a copy; left here as well, it would be freed
    // twice.
    fe->value = nullptr;
    e = TakeTail(key, loaded, fe->length);
  } else {
    return nullptr;
  }
  // A copy, because the entry's own buffer is freed once the entry is reused or removed, possibly
  // while the caller still reads.
  auto* out = static_cast<unsigned char*>(CVMem::Allocate(e->length ? e->length : 1, __FILE__, __LINE__));
  if (!out) return nullptr;
  if (e->length) std::memcpy(out, e->value, e->length);
  if (length) *length = static_cast<int>(e->length);
  return out;
}

int CGridDataCache::IsExist(const CVString& key) {
  CVMutexLock lock(m_mutex);
  if (!m_bInit || key.IsEmpty()) return 0;
  void* found = nullptr;
  if (m_keys.Lookup(key.GetBuffer(), found)) return 1;
  return m_pFile ? m_pFile->IsExist(key) : 0;
}

// With fromFile 0 the value stays in the file layer, and a later Get loads it into memory again.
void CGridDataCache::Remove(const CVString& key, int fromFile) {
  CVMutexLock lock(m_mutex);
  if (!m_bInit || key.IsEmpty()) return;
  void* found = nullptr;
  if (m_keys.Lookup(key.GetBuffer(), found)) {
    auto* e = static_cast<GridEntry*>(found);
    m_keys.RemoveKey(key.GetBuffer());
    ClearEntry(e);
    // At the tail, the emptied entry is the next one TakeTail uses, before a live value has to go.
    MoveToTail(e);
  }
  if (fromFile && m_pFile) m_pFile->Remove(key);
}

int CGridDataCache::Clear() {
  CVMutexLock lock(m_mutex);
  if (!m_bInit) return 0;
  for (int i = 0; i < m_nCapacity; ++i) ClearEntry(&m_pEntries[i]);
  LinkAll();
  m_keys.RemoveAll();
  m_keys.InitHashTable(static_cast<unsigned int>(m_nCapacity));
  return m_pFile ? m_pFile->Clear() : 1;
}

// Lists each key once, though a value may be in both layers: the file's keys first, then those
// held in memory alone.
int CGridDataCache::GetKeys(CVArray<CVString, CVString&>& keys) {
  CVMutexLock lock(m_mutex);
  if (!m_bInit) return 0;
  int fileResult = 0;
  // Must run before memory keys are added, as the file layer adds nothing to an array that already
  // has elements.
  if (m_pFile && m_pFile->GetCount() > 0) fileResult = m_pFile->GetKeys(keys);
  int held = m_keys.GetCount();
  GridEntry* e = m_pHead;
  for (int i = 0; i < held && e; ++i, e = e->next) {
    CVString k(e->key);
    if (!m_pFile || !m_pFile->IsExist(k)) keys.Add(k);
  }
  return held > 0 ? 1 : fileResult;
}

unsigned int CGridDataCache::GetDataSize() {
  CVMutexLock lock(m_mutex);
  return m_pFile ? m_pFile->GetDataSize() : 0;
}

}  // namespace _kestu_framework
