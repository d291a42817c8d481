// Joins the line labels of the units of a view: pieces of equal text and
// style whose ends meet in world coordinates are chained, and every chain
// becomes one joined line label (type 6). Records point into the units'
// entities, which must outlive the build; the joined labels belong to the
// joiner until its next Clear or build. One joiner per data thread; no lock.
#pragma once

#include <cstdint>

#include "map/engine/dev/inc/vi/vos/VTempl.h"
#include "map/engine/dev/src/app/map/data/VDBEntiy.h"
#include "map/engine/dev/src/app/map/data/VDBGeoLabel.h"

namespace _kestu_framework {

// One line piece of one unit.
struct CKVDTLableRecord {
  // World coordinates of the first and last point, once computable (pieces
  // of at least two 6-byte points); they stay (0, 0) otherwise. Answers
  // m_bEnds.
  uint32_t ComputeEnds();

  _kestu_vi::CVPoint m_ptStart;
  _kestu_vi::CVPoint m_ptEnd;
  uint32_t m_bEnds = 0;
  uint32_t m_nStyle = 0;
  const unsigned short* m_pText = nullptr;  // a 46-byte label text field
  const CKVDBID* m_pId = nullptr;
  CKVDBGeoObj* m_pPiece = nullptr;  // a line or a 3D line
  CKVDTLableRecord* m_pPrev = nullptr;
  CKVDTLableRecord* m_pNext = nullptr;
};

// The records of one style, in the order of adding.
class CKVDTLableTable {
 public:
  CKVDTLableTable() { m_arrRecords.SetSize(0, 16); }
  CKVDTLableTable(const CKVDTLableTable& o) : CKVDTLableTable() { *this = o; }
  CKVDTLableTable& operator=(const CKVDTLableTable& o) {
    if (this != &o) {
      m_nStyle = o.m_nStyle;
      m_arrRecords.Copy(o.m_arrRecords);
    }
    return *this;
  }

  // Links the record to the records of the same text whose start meets its
  // end (before it) and whose end meets its start (after it), each side
  // linked at most once and never both to one record; then appends it.
  // 0 for null.
  int Add(CKVDTLableRecord* record);

  uint32_t m_nStyle = 0;
  _kestu_vi::CVArray<CKVDTLableRecord*> m_arrRecords;
};

class CKVDTLableJoiner {
 public:
  static constexpr int kMaxRecords = 800;

  CKVDTLableJoiner() { m_arrTables.SetSize(0, 16); }
  CKVDTLableJoiner(const CKVDTLableJoiner&) = delete;
  CKVDTLableJoiner& operator=(const CKVDTLableJoiner&) = delete;
  ~CKVDTLableJoiner() { Clear(); }

  // Tables emptied, records zeroed, joined labels destroyed.
  void Clear();
  // Adds the pieces of the labels of a line-label layer (type 5) visible at
  // the unit's level (the level-19 bit at levels 20 and up when no label
  // has the level's bit). Pieces beyond the 800th of a join are left out.
  // Answers 1 when some table exists afterwards.
  int AddArcLabels(const CKVDBID* id, const CKVDBGeoLayer* layer, _kestu_vi::CVMemBuffer* scratch);
  // The same for a 3D line-label layer (type 13).
  int AddArc3DLabels(const CKVDBID* id, const CKVDBGeoLayer* layer, _kestu_vi::CVMemBuffer* scratch);
  // Adds a layer of type 6 to the (fresh) entity and one joined label per
  // chain start into it (at most 258 pieces each), thinned when the
  // entity's level lies below its data level (squared tolerance of at least
  // 2). 0 for a null entity or when there is no chain start. Labels of an
  // earlier build are destroyed first.
  int BuildMergedLabels(CKVDBEntiy* entity, _kestu_vi::CVMemBuffer* scratch);

  _kestu_vi::CVArray<CKVDTLableTable> m_arrTables;
  CKVDTLableRecord m_records[kMaxRecords];
  int32_t m_nRecordCount = 0;
  CKVDBGeoMArcLable* m_pLabelBlock = nullptr;

 private:
  template <class LABEL>
  int AddLabels(const CKVDBID* id, const CKVDBGeoLayer* layer, int layerType);
  void ReleaseLabels();
};

}  // namespace _kestu_framework
