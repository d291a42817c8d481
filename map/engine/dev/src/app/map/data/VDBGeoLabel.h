// Label objects: point labels, line labels over pieces of lines stored
// elsewhere in their unit (and their 3D twin), joined line labels in world
// coordinates, and traffic-event labels read from JSON. Texts are UTF-16 in
// fixed 46-byte fields, zero-terminated only when shorter than the field:
// read them with LabelTextLength. Not thread-safe.
#pragma once

#include <cstdint>

#include "map/engine/dev/inc/vi/vos/VJson.h"
#include "map/engine/dev/inc/vi/vos/VString.h"
#include "map/engine/dev/inc/vi/vos/VTempl.h"
#include "map/engine/dev/src/app/map/data/VDBGeoObj.h"

namespace _kestu_framework {

// Units of a label text field.
constexpr int kVLableTextUnits = 23;

// Units of the text before its terminator or the end of the field.
int LabelTextLength(const unsigned short* field);
// Whether two text fields hold the same text (bounded to the field).
bool LabelTextEqual(const unsigned short* a, const unsigned short* b);

// Point label (type 3). Record: level mask, x, y, key A, key B (u32 each),
// rank (u16), priority nibbles, then the UTF-16 text. Format version 1000.
class CKVDBGeoMPointLable : public CKVDBGeoMPoint {
 public:
  CKVDBGeoMPointLable() : CKVDBGeoMPoint(kVGeoPointLable) {}
  CKVDBGeoMPointLable(const CKVDBGeoMPointLable& o) : CKVDBGeoMPoint(kVGeoPointLable) { *this = o; }
  CKVDBGeoMPointLable& operator=(const CKVDBGeoMPointLable& o);

  // Answers the length (at least 20, version 1000), else 0 with the label
  // reset. The priority comes from the low nibble of byte 19 at image
  // quality 1, else from the high nibble; it is the nibble's low 3 bits
  // when its bit 3 is set, else 0xFF (unranked: read but not listed).
  uint32_t Read(const unsigned char* record, uint32_t length, int version) override;

  uint32_t m_nStyle = 0;
  uint32_t m_nKeyB = 0;
  uint32_t m_nKeyA = 0;
  uint16_t m_nRank = 0;
  uint8_t m_cPriority = 0xFF;
  uint16_t m_nValue = 0;
  uint16_t m_nLabelVersion = 1000;
  unsigned short m_wszText[kVLableTextUnits] = {};

 private:
  void Reset();
};

// Line label over line pieces (type 5, pieces CKVDBGeoBArc) and 3D line
// label (type 13, pieces CKVDBGeoBArc3D). Record: level mask, u16 info,
// signed piece count n, text, then n entries {u32 offset in the unit, u16
// size} naming the piece records. The pieces are read by ResolvePieces once
// the whole unit is at hand.
template <class PIECE, uint16_t TYPE>
class CKVDBGeoLineLableT : public CKVDBGeoObj {
 public:
  CKVDBGeoLineLableT() : CKVDBGeoObj(TYPE) { m_arrPieces.SetSize(0, 16); }
  CKVDBGeoLineLableT(const CKVDBGeoLineLableT& o) : CKVDBGeoLineLableT() { *this = o; }
  ~CKVDBGeoLineLableT() override { Clear(); }
  CKVDBGeoLineLableT& operator=(const CKVDBGeoLineLableT& o);

  // Answers the length, or 0 (label cleared) for a negative count or a
  // table that does not fit. m_pTable then points into the record.
  uint32_t Read(const unsigned char* record, uint32_t length, int version) override;
  // Reads the pieces named by the table from the unit: answers the unit
  // length, 0 without change when there is nothing to resolve, 0 with the
  // label cleared when a piece lies outside the unit or does not read whole.
  uint32_t ResolvePieces(const unsigned char* unit, uint32_t unitLength);
  // Every piece, last to first; answers 1.
  int Simplify(int32_t tolerance2, _kestu_vi::CVMemBuffer* scratch) override;
  // Text zeroed, no table, no pieces.
  void Clear();

  unsigned short m_wszText[kVLableTextUnits] = {};
  uint16_t m_nInfo = 0;
  int8_t m_cPieceCount = 0;
  uint8_t m_cReserved2 = 0;
  uint32_t m_nTableSize = 0;
  const unsigned char* m_pTable = nullptr;  // valid until resolution
  _kestu_vi::CVArray<PIECE*> m_arrPieces;
  PIECE* m_pPieceBlock = nullptr;
};

using CKVDBGeoBArcLable = CKVDBGeoLineLableT<CKVDBGeoBArc, kVGeoArcLable>;
using CKVDBGeoBArc3DLable = CKVDBGeoLineLableT<CKVDBGeoBArc3D, kVGeoArc3DLable>;
extern template class CKVDBGeoLineLableT<CKVDBGeoBArc, kVGeoArcLable>;
extern template class CKVDBGeoLineLableT<CKVDBGeoBArc3D, kVGeoArc3DLable>;

// A point of a joined label: world coordinates, signed 32-bit values kept in
// unsigned words (read them through int32_t).
struct _VPoint3U32 {
  uint32_t x;
  uint32_t y;
  uint32_t z;
};

// Joined line label (type 6): pieces of several units chained into one
// line in world coordinates. Never read from units.
class CKVDBGeoMArcLable : public CKVDBGeoObj {
 public:
  CKVDBGeoMArcLable() : CKVDBGeoObj(kVGeoMergedArcLable) {
    m_arrPieces.SetSize(0, 16);
    m_arrIds.SetSize(0, 16);
  }
  CKVDBGeoMArcLable(const CKVDBGeoMArcLable& o) : CKVDBGeoMArcLable() { *this = o; }
  ~CKVDBGeoMArcLable() override { Clear(); }
  // Text, a fresh copy of the points, the lists of pieces and identities
  // (those stay shared).
  CKVDBGeoMArcLable& operator=(const CKVDBGeoMArcLable& o);

  uint32_t Read(const unsigned char*, uint32_t, int) override { return 0; }
  int Simplify(int32_t tolerance2, _kestu_vi::CVMemBuffer* scratch) override;

  // 0 when either is null; else appends both.
  int AddPiece(const CKVDBID* id, CKVDBGeoObj* piece);
  // Chains the pieces (lines or 3D lines) into world points, each piece's
  // first point replacing the previous piece's last; empties both lists.
  // Pieces without points or of another type add nothing; at most 65535
  // points are kept. 1 on success, 0 for no or unequal lists or no memory.
  int Build();
  // Points released, lists emptied; the text stays.
  void Clear();

  unsigned short m_wszText[kVLableTextUnits] = {};
  uint16_t m_nPointCount = 0;
  uint32_t m_nByteSize = 0;  // 12 per point
  _VPoint3U32* m_pPoints = nullptr;
  _kestu_vi::CVArray<CKVDBGeoObj*> m_arrPieces;
  _kestu_vi::CVArray<const CKVDBID*> m_arrIds;
};

// Traffic-event label (type 10), read from one event object of a traffic
// answer.
class CKVDBGeoMEventLable : public CKVDBGeoObj {
 public:
  CKVDBGeoMEventLable() : CKVDBGeoObj(kVGeoEventLable) {}
  CKVDBGeoMEventLable(const CKVDBGeoMEventLable& o) : CKVDBGeoObj(kVGeoEventLable) { *this = o; }
  ~CKVDBGeoMEventLable() override { ReleasePath(); }
  CKVDBGeoMEventLable& operator=(const CKVDBGeoMEventLable& o);

  uint32_t Read(const unsigned char*, uint32_t, int) override { return 0; }

  // Fills the label from an event object {"title", "des", "geo" ("kind|x,y";
  // kind 1 sets the position, rounded half away from zero), "type" (a
  // string of a decimal number), "style", "starttime", "endtime"} and makes
  // m_szId: the city code, "_", then the start of the MD5 of the event's
  // numbers and texts (31 characters in all). Answers 0; -1 with *error 3
  // for a missing or mistyped key or a bad "geo", 102 for a bad digest.
  // Fields read before a failure keep their new values.
  int ReadJson(const VJsonItem* item, int* error);

  uint32_t m_nCityCode = 0;
  uint32_t m_nTime = 0;
  _kestu_vi::CVString m_strTitle;
  _kestu_vi::CVString m_strDesc;
  int32_t m_nX = 0;
  int32_t m_nY = 0;
  uint16_t m_nValue = 0;
  uint16_t m_nPathCount = 0;
  _kestu_vi::_VPoint* m_pPath = nullptr;
  int32_t m_nEventType = -1;
  uint32_t m_nStyle = 0;
  uint32_t m_nStartTime = 0;
  uint32_t m_nEndTime = 0;
  char m_szId[32] = {};

 private:
  void ReleasePath();
};

}  // namespace _kestu_framework
