// Traffic units. The answer body of a traffic request: "KESTU" (a zero
// terminated text in 32 bytes), i16 format 12, i16 reserved, u16 n (below
// 32768, at most as many as asked for), n i32 record positions, the
// records. A unit record (also as stored and inside offline packages):
//   u32 geometry version, u16 status bits, u32 status version, u32 receive
//   time, i32 left, bottom, right, top, i16 kind 2, u32 status length,
//   u32 geometry length (0xFFFFFFFF: 0), i16 validity (s), u16 region
//   items m, m x {i16 key, u32 stamp, 4 bytes}, the status part, the
//   geometry part.
// Geometry: u16 blocks b, b u32 block offsets; a block: i32 groups g, g u32
// group offsets; a group: u32 style, i16 count c, c i16 object lengths,
// the objects (x, y u16 pairs). Status: u16 blocks, u32 offsets; a block's
// status: u16 road pieces, then 2 or 4 bits per piece, high bits first,
// added to the group's style.
// Every position and length is checked against the bytes given, in 64 bits.
//
// The region stamp table is shared by every thread (its own lock); a batch
// or a parsed unit is used by one thread at a time.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "map/engine/dev/src/app/map/data/VDBGeoObj.h"
#include "map/engine/dev/src/app/map/data/VDBID.h"

namespace _kestu_framework {

// The newest stamp seen per region, process-wide while referenced.
class CKVIDStampTable {
 public:
  static void AddRef();
  static void Release();
  // Stores the stamp when the key is absent or holds a smaller one; 1 when stored.
  static int Raise(int32_t key, uint32_t stamp);
  // 1 when the table holds a greater stamp; an absent key takes the stamp (0).
  static int IsNewer(int32_t key, uint32_t stamp);
};

class CKVIDUnitBatch {
 public:
  enum { kMaxUnits = 400 };
  CKVIDUnitBatch() { CKVIDStampTable::AddRef(); }
  ~CKVIDUnitBatch() { CKVIDStampTable::Release(); }
  CKVIDUnitBatch(const CKVIDUnitBatch&) = delete;
  CKVIDUnitBatch& operator=(const CKVIDUnitBatch&) = delete;

  void Reset();
  // Reads as far as the answer has arrived; answers length.
  int64_t Read(const unsigned char* bytes, int64_t length);
  bool IsReady() const;
  // The answer starts again (a resend).
  void RestartReading() { m_nCount = m_nEnd = m_nStart = 0; }

  std::vector<CKVDBID> m_arrIDs;
  int m_nExpected = 0;
  int m_nCount = 0;
  int m_nEnd = 0;
  int m_nStart = 0;
  int64_t m_nPosition[kMaxUnits] = {};
  int64_t m_nTotal[kMaxUnits] = {};
  uint32_t m_nStatusLength[kMaxUnits] = {};
  uint32_t m_nGeometryLength[kMaxUnits] = {};
};

// One block: its road pieces (style in m_nValue).
class CKVIDDataTMPElement {
 public:
  // The block at `block` with `available` bytes up to the end of its part.
  int ReadGeometry(const unsigned char* block, int64_t available);
  int ApplyStatus(const unsigned char* status, int64_t available, int bits);
  void Clear();

  uint16_t m_nPieceCount = 0;
  std::vector<std::unique_ptr<CKVDBGeoBArc>> m_arrPieces;
};

class CKVIDDataTMPEntity {
 public:
  CKVIDDataTMPEntity() { CKVIDStampTable::AddRef(); }
  ~CKVIDDataTMPEntity() { CKVIDStampTable::Release(); }
  CKVIDDataTMPEntity(const CKVIDDataTMPEntity&) = delete;
  CKVIDDataTMPEntity& operator=(const CKVIDDataTMPEntity&) = delete;

  // 0, or -1 with the entity cleared.
  int ReadGeometry(const unsigned char* record, int64_t length);
  int ReadStatus(const unsigned char* record, int64_t length);
  bool IsOutdated();
  void Clear();

  uint32_t m_nGeometryVersion = 0;
  uint16_t m_nStatusBits = 0;
  uint32_t m_nStatusVersion = 0;
  uint32_t m_nReceiveTime = 0;
  int32_t m_nValidity = 0;
  std::map<int32_t, uint32_t> m_mapRegionStamps;
  _kestu_vi::CVRect m_rcBound;
  std::vector<std::unique_ptr<CKVIDDataTMPElement>> m_arrBlocks;
};

// The head of a record of at least 44 bytes.
struct CKVIDRecordHead {
  uint32_t geometryVersion, statusVersion, receiveTime, statusLength, geometryLength;
  uint16_t statusBits, regionCount;
  int16_t kind, validity;
  _kestu_vi::CVRect bound;
  // 44 + 10m + status + geometry, in 64 bits.
  int64_t Total() const { return 44 + 10 * int64_t{regionCount} + statusLength + geometryLength; }
};
constexpr int64_t kVIDRecordHead = 44;
CKVIDRecordHead VIDReadHead(const unsigned char* record);

}  // namespace _kestu_framework
