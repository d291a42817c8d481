// The offline city map file reader: folder + name + ".dat", a 256-byte
// header (format 1000, magic "KESTU", covered area, levels and up to 15
// layers), 64-byte layer headers with their grid bytes, and a four-level
// index (layer index, block-set, block and parcel tables of u32 offsets,
// 0xFFFFFFFF absent) down to packed unit records (see VMDRecord.h; a parcel
// entry 0 is an empty unit). One file is open at a time; index tables are
// kept in a cache; unit records come through a 2 MiB read-ahead window.
// Every unit read adds its stored size to the settings counter "flaxsave".
// Not thread-safe: its owner serialises the calls.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "map/engine/dev/inc/vi/vos/VCom.h"
#include "map/engine/dev/inc/vi/vos/VFile.h"
#include "map/engine/dev/inc/vi/vos/VString.h"
#include "map/engine/dev/src/app/map/geom/VSysConfigInterface.h"
#include "map/engine/dev/src/app/map/data/VDBEntiy.h"
#include "map/engine/dev/src/app/map/data/vector/VMDCache.h"

namespace _kestu_vi {
class CVMemBuffer;
}

namespace _kestu_framework {

// The map settings component.
using IVMapSysConfigInterface = IVSysConfigInterface;

// A layer entry of the header.
struct CKVMDIdxLayer {
  uint32_t offset = 0;
  uint16_t dataLevel = 0;
  uint16_t levelCount = 0;
  uint16_t startLevel = 0;
};

class CKVMDInfo {
 public:
  static constexpr uint32_t GetHeaderSize() { return 256; }
  // 256, or 0 (header cleared) for a short buffer or a failed check.
  uint32_t Read(const unsigned char* buffer, uint32_t size);
  // The layer of the level clamped to [min, max]: 1 and its index, start
  // and data level; 0 without one.
  int FindLayer(int level, int* index, int* startLevel, int* dataLevel) const;
  void Clear() { *this = CKVMDInfo(); }

  unsigned char m_digest[32] = {};
  uint32_t m_nCityId = 0, m_nVersion = 0, m_nPackVersion = 0;
  int32_t m_nLeft = 0, m_nBottom = 0, m_nRight = 0, m_nTop = 0;
  uint16_t m_nMinLevel = 0, m_nMaxLevel = 0;
  std::vector<CKVMDIdxLayer> m_arrLayers;
};

// One index table (u32 file offsets).
class CKVMDIdxTable : public CKVDBBase {
 public:
  uint16_t m_nKind = 0;
  std::vector<uint32_t> m_arrEntries;
  // Entry i, or null beyond the table.
  const uint32_t* GetEntry(int64_t i) const {
    return i >= 0 && i < static_cast<int64_t>(m_arrEntries.size()) ? &m_arrEntries[static_cast<size_t>(i)] : nullptr;
  }
};

class CKVMDLayer {
 public:
  static constexpr uint32_t GetHeaderSize() { return 64; }
  uint32_t ReadHeader(const unsigned char* buffer, uint32_t size);
  uint32_t GetIndexSize() const { return 4 * m_nCount; }
  uint32_t ReadIndex(const unsigned char* buffer, uint32_t size);

  int8_t m_grid[8] = {};
  uint32_t m_nReserved = 0;
  uint32_t m_nCount = 0;
  uint32_t m_nIndexOffset = 0;
  CKVMDIdxTable m_index;
};

// A read-ahead window over a file.
class CVFileBuf {
 public:
  // A pointer to the byte at offset and the bytes available behind it; 0
  // when the window cannot be filled.
  int Read(_kestu_vi::CVFile& file, uint32_t offset, const unsigned char** out, uint32_t* available);
  void Clear() {
    m_buffer.clear();
    m_nStart = m_nEnd = 0;
  }

  std::vector<unsigned char> m_buffer;
  uint32_t m_nStart = 0, m_nEnd = 0;
  uint32_t m_nBack = 0x100000, m_nAhead = 0x100000;
};

class CKVMDFrame {
 public:
  CKVMDFrame() = default;
  ~CKVMDFrame() { Close(); }
  CKVMDFrame(const CKVMDFrame&) = delete;
  CKVMDFrame& operator=(const CKVMDFrame&) = delete;

  int Init(const CVString& folder, int cacheCapacity, _kestu_vi::CVMemBuffer* sharedBuf);
  int Open(const CVString& name, int tag);
  void Close();
  int HasUnit(const CVString& name, int tag, int level, const _kestu_vi::CVRect& rect);
  std::shared_ptr<CKVDBEntiy> ReadUnit(const CVString& name, int tag, int level, const _kestu_vi::CVRect& rect);

  // The open package's name; empty when none is open.
  const CVString& OpenName() const { return m_strName; }
  // Whether that file is open and parsed, and the tag it was opened with
  // (1 for the country package).
  bool IsOpen() const { return m_bOpen; }
  int OpenTag() const { return m_nTag; }

  int m_bEnabled = 0;
  uint32_t m_nSaved = 0;
  CKVMDInfo m_info;
  std::vector<CKVMDLayer> m_arrLayers;
  // Table reads from the file (for checking the index cache).
  int m_nTableReads = 0;

 private:
  int FindUnitKey(int level, const _kestu_vi::CVRect& rect, CKVDBID& key);
  // The parcel table of the key, through the cache.
  std::shared_ptr<CKVMDIdxTable> ParcelTable(const CKVDBID& key);
  std::shared_ptr<CKVMDIdxTable> LoadTable(const uint32_t* parentEntry, int a, int b, uint16_t kind);
  int ReadExact(uint32_t offset, unsigned char* out, uint32_t n);
  std::shared_ptr<CKVDBEntiy> ReadRecord(const CKVDBID& key, uint32_t offset);
  void AddSaved(uint32_t n);

  CVString m_strName;
  int m_nTag = 0;
  CVString m_strFolder;
  _kestu_vi::CVFile m_file;
  bool m_bOpen = false;
  _kestu_vi::CVMemBuffer* m_pSharedBuf = nullptr;
  std::vector<unsigned char> m_readBuf;
  std::vector<unsigned char> m_inflateBuf;
  CKVMDCache m_cache;
  CVFileBuf m_window;
};

}  // namespace _kestu_framework
