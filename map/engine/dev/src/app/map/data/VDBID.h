// Root of the map data object model and the identity of one map data unit.
#pragma once

#include <cstdint>

#include "map/engine/dev/inc/vi/vos/VString.h"
#include "map/engine/dev/src/app/map/geom/VPointRect.h"

namespace _kestu_framework {

// Base of the geometric objects, object sets, layers and entities.
class CKVDBBase {
 public:
  virtual ~CKVDBBase() = default;
};

// Data kinds of units (and of the data query engine).
enum : uint32_t {
  kVDataKindVector = 1,
  kVDataKindTraffic = 16,
  kVDataKindSatellite = 256,
  kVDataKindHeatmap = 0x1000001,
};

// Identity of one map data unit: a value type, kept by value in CVArray.
// World coordinates of a unit coordinate (x, y) are (left + 2^(18 -
// m_cDataLevel) * x, bottom + 2^(18 - m_cDataLevel) * y) of m_rcBound, whose
// y grows upwards (top > bottom). Not thread-safe.
class CKVDBID {
 public:
  CKVDBID() { Clear(); }
  CKVDBID(const CKVDBID& other) { *this = other; }
  ~CKVDBID() { Clear(); }
  CKVDBID& operator=(const CKVDBID& other);

  // Every number to 0 (m_cTableRow and m_cViewLevel to -1), the bound
  // emptied, m_strAux3 and m_strAux4 emptied; m_strAux1 and m_strAux2 keep
  // their text.
  void Clear();
  // The same; answers 1.
  int Reset() {
    Clear();
    return 1;
  }

  // All fields but m_cViewLevel and m_nAux4.
  bool operator==(const CKVDBID& other) const;
  bool operator!=(const CKVDBID& other) const { return !(*this == other); }
  // Same version, level and block indices (false for null).
  bool IsSameUnit(const CKVDBID* other) const;
  // Same version, level, column and row (false for null).
  bool IsSameTile(const CKVDBID* other) const;

  // Key texts; each formats into out and answers 1.
  // Vector unit request key: "1", level (at most 20), the four blocks,
  // zero-padded as 1 + 2 + 4 + 2 + 2 + 2 digits.
  int GetUnitName(_kestu_vi::CVString& out) const;
  // The same with the table row in place of the level (store key).
  int GetRowUnitName(_kestu_vi::CVString& out) const;
  // "col_row_firstlevel,aux2,aux1".
  int GetTrafficKey(_kestu_vi::CVString& out) const;
  // "firstlevel_col_row".
  int GetTrafficName(_kestu_vi::CVString& out) const;
  // "col_row".
  int GetTileKey(_kestu_vi::CVString& out) const;
  // "level_col_row".
  int GetImageKey(_kestu_vi::CVString& out) const;
  // "col_row_level_extra" with the level at most 17.
  int GetHeatMapKey(_kestu_vi::CVString& out, int32_t extra) const;
  // "version".
  int GetVersionText(_kestu_vi::CVString& out) const;

  uint32_t m_nVersion;
  uint32_t m_nAux1;
  uint32_t m_nAux2;
  uint32_t m_nAux3;
  uint32_t m_nDataKind;
  uint8_t m_cIndexDepth;
  int8_t m_cTableRow;
  int8_t m_cFirstLevel;
  int8_t m_cDataLevel;
  int8_t m_cLevel;
  int8_t m_cViewLevel;
  uint8_t m_cAux;
  int32_t m_nBlock[4];
  int32_t m_nCol;
  int32_t m_nRow;
  _kestu_vi::CVString m_strAux1;
  _kestu_vi::CVRect m_rcBound;
  _kestu_vi::CVString m_strAux2;
  uint32_t m_nAux4;
  _kestu_vi::CVString m_strAux3;
  _kestu_vi::CVString m_strAux4;

 private:
  int FormatUnitName(_kestu_vi::CVString& out, int level) const;
};

// The visibility bit of `level` in an object's level mask for a unit whose
// level-table row starts at `firstLevel` (bit 7 the first level): 1 << (7 -
// (level - firstLevel)), or 0 when that bit lies outside 0 to 7.
inline uint32_t LevelMaskBit(int level, int firstLevel) {
  int bit = 7 - (level - firstLevel);
  return bit >= 0 && bit <= 7 ? 1u << bit : 0u;
}

}  // namespace _kestu_framework
