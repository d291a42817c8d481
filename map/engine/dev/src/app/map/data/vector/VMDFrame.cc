/*
 * Finds a unit by level and rectangle in a package file and decodes it. Open parses the header and
 * the layer indexes, FindUnitKey turns the rectangle into a layer and four block numbers,
 * ParcelTable follows these through the tables, and ReadRecord fetches the packed bytes. The index
 * cache, the window and the parsed layers describe the file currently open and carry no file name,
 * so Close drops them together before another file is opened.
 */
#include "map/engine/dev/src/app/map/data/vector/VMDFrame.h"

#include <algorithm>
#include <cstring>

#include "map/engine/dev/src/app/map/data/VDUnitEnum.h"
#include "map/engine/dev/src/app/map/data/config/VDCFile.h"
#include "map/engine/dev/src/app/map/data/vector/VMDRecord.h"

namespace _kestu_framework {

namespace {

constexpr uint32_t kAbsent = 0xFFFFFFFFu;
constexpr int kMaxHeaderLayers = 15;

uint16_t U16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// The settings component, or null.
IVMapSysConfigInterface* SysConfig() {
  // The caller owns the returned interface and must call Release on it after use.
  void* p = nullptr;
  if (_kestu_vi::CVComRegistry::CreateInstance(CVString(KESTU_MAP_SYSCONFIG_INSTANCE),
                                               CVString(KESTU_MAP_SYSCONFIG_ENGINE), &p) != 0)
    return nullptr;
  return static_cast<IVMapSysConfigInterface*>(p);
}

// The depth byte keeps the tables along one path apart. For layer 2 and blocks 5, 1, 3 the set
// table is cached as depth 1 with block 5, the block table as depth 2 with 5, 1, and the parcel
// table as depth 3 with 5, 1, 3.
CKVDBID IndexKey(uint8_t kind, int layer, const int32_t* indices, int n) {
  CKVDBID key;
  key.m_cIndexDepth = kind;
  key.m_cTableRow = static_cast<int8_t>(layer);
  for (int i = 0; i < n; ++i) key.m_nBlock[i] = indices[i];
  return key;
}

}  // namespace

// ---- header ----

uint32_t CKVMDInfo::Read(const unsigned char* b, uint32_t size) {
  Clear();
  if (!b || size < GetHeaderSize()) return 0;
  std::memcpy(m_digest, b, 32);
  m_nCityId = VMDReadU32(b + 52);
  m_nVersion = VMDReadU32(b + 56);
  m_nPackVersion = VMDReadU32(b + 60);
  m_nLeft = static_cast<int32_t>(VMDReadU32(b + 112));
  m_nBottom = static_cast<int32_t>(VMDReadU32(b + 116));
  m_nRight = static_cast<int32_t>(VMDReadU32(b + 120));
  m_nTop = static_cast<int32_t>(VMDReadU32(b + 124));
  m_nMinLevel = U16(b + 128);
  m_nMaxLevel = U16(b + 130);
  uint32_t count = VMDReadU32(b + 132);
  char magic[16];
  std::memcpy(magic, b + 64, 16);
  // The last byte is forced to zero so that strcmp stops inside the array whatever the file holds.
  magic[15] = 0;
  // The limit of 15 layers also keeps the entry loop inside the buffer: entries start at byte 136
  // and take 8 bytes each, and 136 + 8 * 15 is exactly 256.
  bool ok = m_nVersion == 1000 && m_nLeft < m_nRight && m_nBottom < m_nTop && m_nMinLevel <= m_nMaxLevel &&
            count <= m_nMaxLevel && count <= static_cast<uint32_t>(kMaxHeaderLayers) &&
            std::strcmp(magic, "KESTU") == 0;
  for (uint32_t i = 0; ok && i < count; ++i) {
    const unsigned char* e = b + 136 + 8 * i;
    CKVMDIdxLayer layer;
    layer.offset = VMDReadU32(e);
    layer.dataLevel = U16(e + 4);
    layer.levelCount = U16(e + 6);
    ok = layer.levelCount != 0;
    m_arrLayers.push_back(layer);
  }
  if (!ok) {
    Clear();
    return 0;
  }
  // Start levels are not stored but derived, with the last layer taking the lowest levels. With a
  // minimum level of 3, a last layer of 4 levels covers 3 to 6, and the layer before it starts at
  // 7.
  uint32_t start = m_nMinLevel;
  for (size_t i = m_arrLayers.size(); i-- > 0;) {
    m_arrLayers[i].startLevel = static_cast<uint16_t>(start);
    start += m_arrLayers[i].levelCount;
  }
  return GetHeaderSize();
}

int CKVMDInfo::FindLayer(int level, int* index, int* startLevel, int* dataLevel) const {
  level = std::clamp(level, static_cast<int>(m_nMinLevel), static_cast<int>(m_nMaxLevel));
  for (size_t i = m_arrLayers.size(); i-- > 0;) {
    const CKVMDIdxLayer& l = m_arrLayers[i];
    if (level >= l.startLevel && level <= l.startLevel + l.levelCount - 1) {
      if (index) *index = static_cast<int>(i);
      if (startLevel) *startLevel = l.startLevel;
      if (dataLevel) *dataLevel = l.dataLevel;
      return 1;
    }
  }
  return 0;
}

// ---- layers ----

uint32_t CKVMDLayer::ReadHeader(const unsigned char* b, uint32_t size) {
  if (!b || size < GetHeaderSize()) return 0;
  // The grid bytes are signed, so a stored value of 128 or more turns negative and is refused like
  // 0. The accepted range of 1 to 127 bounds the table sizes computed in LoadTable.
  for (int i = 0; i < 8; ++i) {
    m_grid[i] = static_cast<int8_t>(b[i]);
    if (m_grid[i] < 1) return 0;
  }
  m_nReserved = VMDReadU32(b + 8);
  if (m_nReserved == 0) m_nReserved = 0xFFFFFFFFu;
  m_nCount = VMDReadU32(b + 12);
  m_nIndexOffset = VMDReadU32(b + 16);
  // This keeps the index buffer that Open allocates small: at most 16383 entries, or 65532 bytes.
  if (m_nCount >= 16384) return 0;
  return GetHeaderSize();
}

uint32_t CKVMDLayer::ReadIndex(const unsigned char* b, uint32_t size) {
  uint32_t n = GetIndexSize();
  if (!b || size < n) return 0;
  m_index.m_nKind = 1;
  m_index.m_arrEntries.resize(m_nCount);
  for (uint32_t i = 0; i < m_nCount; ++i) m_index.m_arrEntries[i] = VMDReadU32(b + 4 * i);
  return n;
}

// ---- read-ahead window ----

int CVFileBuf::Read(_kestu_vi::CVFile& file, uint32_t offset, const unsigned char** out, uint32_t* available) {
  // A miss moves the window so that it starts m_nBack bytes before the offset. With the default
  // sizes, offset 0x250000 in a long enough file loads 0x150000 to 0x350000. The returned pointer
  // is valid only until the next miss or Clear, as both change the buffer.
  if (offset < m_nStart || offset >= m_nEnd) {
    uint32_t length = file.GetLength();
    uint32_t start = offset > m_nBack ? offset - m_nBack : 0;
    // The sum is made in 64 bits so that it cannot wrap for a start near the top of the 32-bit
    // range; the file length then caps it.
    uint32_t end = static_cast<uint32_t>(std::min<uint64_t>(length, static_cast<uint64_t>(start) + m_nBack + m_nAhead));
    Clear();
    if (end <= start || offset >= end) return 0;
    m_buffer.resize(end - start);
    if (file.Seek(static_cast<int>(start), 0) != start || file.Read(m_buffer.data(), end - start) != end - start) {
      Clear();
      return 0;
    }
    m_nStart = start;
    m_nEnd = end;
  }
  *out = m_buffer.data() + (offset - m_nStart);
  *available = m_nEnd - offset;
  return 1;
}

// ---- the reader ----

int CKVMDFrame::Init(const CVString& folder, int cacheCapacity, _kestu_vi::CVMemBuffer* sharedBuf) {
  if (folder.IsEmpty() || cacheCapacity < 0 || !sharedBuf) return 0;
  Close();
  m_strFolder = folder;
  m_pSharedBuf = sharedBuf;
  m_cache.Init(cacheCapacity);
  // The running total continues from the stored one, because AddSaved writes the whole total back
  // and not just the increase.
  if (IVMapSysConfigInterface* config = SysConfig()) {
    int saved = 0;
    if (config->GetInt(CVString("flaxsave"), saved)) m_nSaved = static_cast<uint32_t>(saved);
    config->Release();
  }
  return 1;
}

void CKVMDFrame::Close() {
  m_strName.Empty();
  m_nTag = 0;
  if (m_file.IsOpened()) m_file.Close();
  m_bOpen = false;
  // Table keys hold only layer and block numbers, so tables left here would be taken for those of
  // the next file.
  m_cache.Clear();
  m_info.Clear();
  m_arrLayers.clear();
  m_window.Clear();
}

int CKVMDFrame::ReadExact(uint32_t offset, unsigned char* out, uint32_t n) {
  return m_file.Seek(static_cast<int>(offset), 0) == offset && m_file.Read(out, n) == n ? 1 : 0;
}

int CKVMDFrame::Open(const CVString& name, int tag) {
  // The name is remembered even when the reader is disabled or the file does not open, so asking
  // again for the same name answers 0 without touching the disk. A file that opens but fails to
  // parse goes through Close, which forgets the name, and is tried again.
  if (!m_strName.IsEmpty() && name == m_strName) return m_bOpen ? 1 : 0;
  Close();
  m_strName = name;
  m_nTag = tag;
  // The name becomes part of a path, so it is checked before it is joined to the folder.
  if (m_bEnabled != 1 || !vdc::IsSafePackageName(name)) return 0;
  if (!m_file.Open(m_strFolder + name + CVString(".dat"), _kestu_vi::CVFile::modeRead)) return 0;
  unsigned char head[256];
  bool ok = ReadExact(0, head, sizeof(head)) && m_info.Read(head, sizeof(head));
  for (size_t i = 0; ok && i < m_info.m_arrLayers.size(); ++i) {
    CKVMDLayer layer;
    unsigned char lh[64];
    ok = ReadExact(m_info.m_arrLayers[i].offset, lh, sizeof(lh)) && layer.ReadHeader(lh, sizeof(lh));
    if (!ok) break;
    // A layer without index entries is accepted. ReadIndex would answer its size, 0, which means
    // failure here, so that case sets the kind itself and skips the read.
    std::vector<unsigned char> index(layer.GetIndexSize());
    ok = (index.empty() || ReadExact(layer.m_nIndexOffset, index.data(), layer.GetIndexSize())) &&
         (index.empty() ? (layer.m_index.m_nKind = 1, true) : layer.ReadIndex(index.data(), layer.GetIndexSize()) != 0);
    // Layers are appended in header order, so the index from FindLayer is also valid for
    // m_arrLayers.
    if (ok) m_arrLayers.push_back(std::move(layer));
  }
  if (!ok) {
    Close();
    return 0;
  }
  m_bOpen = true;
  return 1;
}

int CKVMDFrame::FindUnitKey(int level, const _kestu_vi::CVRect& rect, CKVDBID& key) {
  if (rect.IsEmpty() || m_arrLayers.empty()) return 0;
  int index = 0, start = 0, data = 0;
  if (!m_info.FindLayer(level, &index, &start, &data)) return 0;
  // FindLayer clamps only its own copy of the level, so the same clamp is repeated for the grid
  // enumeration.
  level = std::clamp(level, static_cast<int>(m_info.m_nMinLevel), static_cast<int>(m_info.m_nMaxLevel));
  _kestu_vi::CVRect bounds(m_info.m_nLeft, m_info.m_nTop, m_info.m_nRight, m_info.m_nBottom);
  if (bounds.IsEmpty()) return 0;
  const int8_t* g = m_arrLayers[static_cast<size_t>(index)].m_grid;
  _kestu_vi::CVArray<CKVDBID> keys;
  EnumGridUnits(level, &rect, index, start, data, level, &bounds, g[0], g[1], g[3], g[3], g[5], g[5], g[7], g[7], keys,
                0, nullptr);
  // The rectangle must select exactly one grid cell; one that touches none or spans several has no
  // single record and is refused.
  if (keys.GetSize() != 1) return 0;
  key = keys[0];
  return 1;
}

std::shared_ptr<CKVMDIdxTable> CKVMDFrame::LoadTable(const uint32_t* parentEntry, int a, int b, uint16_t kind) {
  if (!parentEntry || *parentEntry == kAbsent) return nullptr;
  auto table = std::make_shared<CKVMDIdxTable>();
  table->m_nKind = kind;
  // Both factors are grid bytes from 1 to 127, so a table has at most 16129 entries. The read
  // counter goes up before the read and so includes failed ones.
  uint32_t n = static_cast<uint32_t>(a) * static_cast<uint32_t>(b);
  std::vector<unsigned char> bytes(4 * n);
  ++m_nTableReads;
  if (!ReadExact(*parentEntry, bytes.data(), 4 * n)) return nullptr;
  table->m_arrEntries.resize(n);
  for (uint32_t i = 0; i < n; ++i) table->m_arrEntries[i] = VMDReadU32(bytes.data() + 4 * i);
  return table;
}

std::shared_ptr<CKVMDIdxTable> CKVMDFrame::ParcelTable(const CKVDBID& key) {
  int layer = key.m_cTableRow;
  if (layer < 0 || layer >= static_cast<int>(m_arrLayers.size())) return nullptr;
  const CKVMDLayer& l = m_arrLayers[static_cast<size_t>(layer)];
  const int32_t* i = key.m_nBlock;
  CKVDBID layerKey = IndexKey(1, layer, i, 1), setKey = IndexKey(2, layer, i, 2), blockKey = IndexKey(3, layer, i, 3);
  // The search starts at the deepest table and climbs only on a miss. With nothing cached, three
  // tables are read; another unit of the same block then needs none, and another block of the same
  // set needs one, as long as the tables stay cached. A block number beyond its table gives a null
  // entry, which LoadTable answers with null, and failures are not cached.
  if (auto parcels = m_cache.FindAs<CKVMDIdxTable>(blockKey)) return parcels;
  auto blocks = m_cache.FindAs<CKVMDIdxTable>(setKey);
  if (!blocks) {
    auto sets = m_cache.FindAs<CKVMDIdxTable>(layerKey);
    if (!sets) {
      sets = LoadTable(l.m_index.GetEntry(i[0]), l.m_grid[2], l.m_grid[3], 2);
      if (!sets) return nullptr;
      m_cache.Add(layerKey, sets);
    }
    blocks = LoadTable(sets->GetEntry(i[1]), l.m_grid[4], l.m_grid[5], 3);
    if (!blocks) return nullptr;
    m_cache.Add(setKey, blocks);
  }
  auto parcels = LoadTable(blocks->GetEntry(i[2]), l.m_grid[6], l.m_grid[7], 4);
  if (!parcels) return nullptr;
  m_cache.Add(blockKey, parcels);
  return parcels;
}

int CKVMDFrame::HasUnit(const CVString& name, int tag, int level, const _kestu_vi::CVRect& rect) {
  CKVDBID key;
  if (name.IsEmpty() || !Open(name, tag) || !FindUnitKey(level, rect, key)) return 0;
  auto parcels = ParcelTable(key);
  const uint32_t* entry = parcels ? parcels->GetEntry(key.m_nBlock[3]) : nullptr;
  // An entry of 0 counts as no unit here, while ReadUnit answers it with an empty entity.
  return entry && *entry != 0 && *entry != kAbsent ? 1 : 0;
}

std::shared_ptr<CKVDBEntiy> CKVMDFrame::ReadUnit(const CVString& name, int tag, int level,
                                                 const _kestu_vi::CVRect& rect) {
  CKVDBID key;
  if (name.IsEmpty() || !Open(name, tag) || !FindUnitKey(level, rect, key)) return nullptr;
  auto parcels = ParcelTable(key);
  const uint32_t* entry = parcels ? parcels->GetEntry(key.m_nBlock[3]) : nullptr;
  if (!entry || *entry == kAbsent) return nullptr;
  if (*entry == 0) return VMDEmptyEntity(key);
  return ReadRecord(key, *entry);
}

std::shared_ptr<CKVDBEntiy> CKVMDFrame::ReadRecord(const CKVDBID& key, uint32_t offset) {
  const unsigned char* p = nullptr;
  uint32_t available = 0;
  CKVMDRecordHead head;
  const unsigned char* data = nullptr;
  // The window serves the record only if head and body both lie inside it. A head that cannot be
  // parsed ends the read at once; a body that runs past the window leaves data null and falls
  // through to direct reads.
  if (m_window.Read(m_file, offset, &p, &available) && available >= kVMDRecordHead) {
    if (!VMDReadRecordHead(p, available, head)) return nullptr;
    if (available - kVMDRecordHead >= head.StoredLength()) data = p + kVMDRecordHead;
  }
  if (!data) {
    unsigned char raw[kVMDRecordHead];
    if (!ReadExact(offset, raw, sizeof(raw)) || !VMDReadRecordHead(raw, sizeof(raw), head)) return nullptr;
    // The stored length comes from the file, so it is compared with the file's end before a buffer
    // of that size is allocated. The 64-bit sum keeps a large length from wrapping past the check.
    if (offset + static_cast<uint64_t>(kVMDRecordHead) + head.StoredLength() > m_file.GetLength()) return nullptr;
    m_readBuf.resize(head.StoredLength());
    if (!ReadExact(static_cast<uint32_t>(offset + kVMDRecordHead), m_readBuf.data(), head.StoredLength())) return nullptr;
    data = m_readBuf.data();
  }
  // The bytes lie in the window or in m_readBuf, both reused by later reads, so they are decoded
  // right away. Only a successful decode adds to the counter.
  auto entity = VMDDecodeRecord(head, data, m_inflateBuf, key);
  if (entity) AddSaved(head.StoredLength());
  return entity;
}

void CKVMDFrame::AddSaved(uint32_t n) {
  m_nSaved += n;
  if (IVMapSysConfigInterface* config = SysConfig()) {
    config->SetUInt(CVString("flaxsave"), m_nSaved);
    config->Release();
  }
}

}  // namespace _kestu_framework
