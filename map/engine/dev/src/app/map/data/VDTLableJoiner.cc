/*
 * Joins label pieces of equal style and text whose ends meet, also across units, into merged
 * labels. AddArcLabels and AddArc3DLabels turn each visible piece into a record, and the table of
 * its style links it to its neighbours. BuildMergedLabels then follows each chain from its first
 * record and lists the result in a new layer of the entity. Records borrow identities, texts and
 * pieces, so the sources must live until the build is over; the joiner owns the merged labels, so
 * it must keep them while that layer is in use.
 */
#include "map/engine/dev/src/app/map/data/VDTLableJoiner.h"

#include <cmath>
#include <cstring>

using _kestu_vi::CVMemBuffer;

namespace _kestu_framework {

namespace {

int32_t WorldI32(int32_t origin, float scale, uint16_t v) {
  float f = static_cast<float>(origin) + scale * static_cast<float>(v);
  // Written as a negation so that NaN also ends up at INT32_MIN.
  if (!(f > -2147483648.0f)) return INT32_MIN;
  // The constant rounds to 2^31 as a float, so every value too large for the cast below is caught.
  if (f >= 2147483647.0f) return INT32_MAX;
  return static_cast<int32_t>(f);
}

}  // namespace

// World coordinates make ends from different units comparable. The result is kept, and m_bEnds
// lets later calls return at once; on failure the two points are left as they were.
uint32_t CKVDTLableRecord::ComputeEnds() {
  if (m_bEnds) return 1;
  if (!m_pId || !m_pPiece) return 0;
  const _VPoint3U16* pts = nullptr;
  uint32_t count = 0, size = 0;
  if (m_pPiece->m_nType == kVGeoArc3D) {
    auto* a = static_cast<const CKVDBGeoBArc3D*>(m_pPiece);
    pts = a->m_pPoints;
    count = a->GetPointCount();
    size = a->m_nByteSize;
  } else if (m_pPiece->m_nType == kVGeoArc) {
    auto* a = static_cast<const CKVDBGeoBArc*>(m_pPiece);
    pts = a->m_pPoints;
    count = a->GetPointCount();
    size = a->m_nByteSize;
  } else {
    return 0;
  }
  if (!pts || count < 2 || size / 4 == count) return 0;
  // This is 2^(18 - data level): level 16 gives 4 and level 20 gives 0.25.
  float scale = static_cast<float>(1.0 / std::ldexp(1.0, m_pId->m_cDataLevel - 18));
  const _kestu_vi::CVRect& b = m_pId->m_rcBound;
  m_ptStart.Set(WorldI32(b.left, scale, pts[0].x), WorldI32(b.bottom, scale, pts[0].y));
  m_ptEnd.Set(WorldI32(b.left, scale, pts[count - 1].x), WorldI32(b.bottom, scale, pts[count - 1].y));
  m_bEnds = 1;
  return 1;
}

// Tries the new record on both sides of each record with the same text, and each side takes only
// one neighbour. If e runs from (0,0) to (10,0) and r from (10,0) to (20,5), r becomes e's next.
int CKVDTLableTable::Add(CKVDTLableRecord* r) {
  if (!r) return 0;
  for (int i = 0; i < m_arrRecords.GetSize(); ++i) {
    CKVDTLableRecord* e = m_arrRecords[i];
    if (!e || !LabelTextEqual(e->m_pText, r->m_pText)) continue;
    bool linked = false;
    if (!e->m_pPrev && !r->m_pNext) {
      e->ComputeEnds();
      r->ComputeEnds();
      if (r->m_ptEnd.x == e->m_ptStart.x && r->m_ptEnd.y == e->m_ptStart.y) {
        e->m_pPrev = r;
        r->m_pNext = e;
        linked = true;
      }
    }
    if (!e->m_pNext && !r->m_pPrev) {
      e->ComputeEnds();
      r->ComputeEnds();
      if (e->m_ptEnd.x == r->m_ptStart.x && e->m_ptEnd.y == r->m_ptStart.y) {
        // The two records meet at both ends. Linking them again would close a ring in which
        // neither lacks a predecessor, and the build starts only from records without one.
        if (linked) break;
        e->m_pNext = r;
        r->m_pPrev = e;
      }
    }
  }
  m_arrRecords.Add(r);
  return 1;
}

// A layer that still lists these labels must not be used afterwards.
void CKVDTLableJoiner::ReleaseLabels() {
  _kestu_vi::VDelete(m_pLabelBlock);
  m_pLabelBlock = nullptr;
}

void CKVDTLableJoiner::Clear() {
  // Tables go first because they point into m_records, which is reset next.
  m_arrTables.SetSize(0, 16);
  if (m_nRecordCount > 0) {
    for (auto& r : m_records) r = CKVDTLableRecord();
    m_nRecordCount = 0;
  }
  ReleaseLabels();
}

// Answers 1 as soon as any table exists, so also when this layer added nothing but an earlier one
// did.
template <class LABEL>
int CKVDTLableJoiner::AddLabels(const CKVDBID* id, const CKVDBGeoLayer* layer, int layerType) {
  if (id && layer && layer->m_nType == layerType) {
    const LABEL* none = nullptr;
    auto label = [&](CKVDBGeoObj* o) { return o && o->m_nType == layerType ? static_cast<LABEL*>(o) : none; };
    uint32_t mask = LevelMaskBit(id->m_cLevel, id->m_cFirstLevel);
    // From level 20 on, the bit of level 19 is used if no label in the layer has the level's own
    // bit. With first level 18, level 20 means 32 and the fallback 64. The choice holds for the
    // whole layer, not label by label.
    if (id->m_cLevel >= 20) {
      bool found = false;
      for (int s = 0; s < layer->m_arrSets.GetSize() && !found; ++s) {
        const CKVDBGeoObjSet* set = layer->m_arrSets[s];
        for (int o = 0; set && o < set->m_arrObjects.GetSize() && !found; ++o) {
          const LABEL* l = label(set->m_arrObjects[o]);
          found = l && (l->m_cLevelMask & mask);
        }
      }
      if (!found) mask = LevelMaskBit(19, id->m_cFirstLevel);
    }
    for (int s = 0; s < layer->m_arrSets.GetSize(); ++s) {
      const CKVDBGeoObjSet* set = layer->m_arrSets[s];
      for (int o = 0; set && o < set->m_arrObjects.GetSize(); ++o) {
        const LABEL* l = label(set->m_arrObjects[o]);
        if (!l || !(l->m_cLevelMask & mask)) continue;
        for (int p = 0; p < l->m_arrPieces.GetSize(); ++p) {
          // When the records run out, the remaining pieces are ignored and those already taken
          // still count.
          if (m_nRecordCount >= kMaxRecords) return 1;
          // Links and m_bEnds are not set here; the slot relies on Clear having reset it after
          // earlier use.
          CKVDTLableRecord* r = &m_records[m_nRecordCount];
          r->m_pId = id;
          r->m_nStyle = set->m_nStyle;
          r->m_pText = l->m_wszText;
          r->m_pPiece = l->m_arrPieces[p];
          ++m_nRecordCount;
          int t = 0;
          while (t < m_arrTables.GetSize() && m_arrTables[t].m_nStyle != set->m_nStyle) ++t;
          if (t == m_arrTables.GetSize()) {
            CKVDTLableTable table;
            table.m_nStyle = set->m_nStyle;
            m_arrTables.Add(table);
          }
          m_arrTables[t].Add(r);
        }
      }
    }
  }
  return m_arrTables.GetSize() > 0 ? 1 : 0;
}

int CKVDTLableJoiner::AddArcLabels(const CKVDBID* id, const CKVDBGeoLayer* layer, CVMemBuffer*) {
  return AddLabels<CKVDBGeoBArcLable>(id, layer, kVGeoArcLable);
}

// Shares its tables with AddArcLabels, so a 3D piece can join a flat one of the same style and
// text.
int CKVDTLableJoiner::AddArc3DLabels(const CKVDBID* id, const CKVDBGeoLayer* layer, CVMemBuffer*) {
  return AddLabels<CKVDBGeoBArc3DLable>(id, layer, kVGeoArc3DLable);
}

int CKVDTLableJoiner::BuildMergedLabels(CKVDBEntiy* entity, CVMemBuffer* scratch) {
  if (!entity) return 0;
  const CKVDBID& id = entity->m_id;
  CKVDBGeoLayer empty;
  empty.m_nType = kVGeoMergedArcLable;
  // The layer is added before the checks below, so the entity keeps an empty one even when the
  // answer is 0. A copy is stored, hence the lookup at the end of the list.
  if (!entity->AddLayerCopy(&empty)) return 0;
  CKVDBGeoLayer* layer = entity->m_arrLayers[entity->m_arrLayers.GetSize() - 1];
  if (m_arrTables.GetSize() == 0) return 0;
  // Counting chain starts first gives the block its exact size. It cannot grow later, because the
  // layer will hold pointers into it.
  int starts = 0;
  for (int t = 0; t < m_arrTables.GetSize(); ++t)
    for (int i = 0; i < m_arrTables[t].m_arrRecords.GetSize(); ++i)
      if (m_arrTables[t].m_arrRecords[i] && !m_arrTables[t].m_arrRecords[i]->m_pPrev) ++starts;
  if (starts == 0) return 0;
  // The tolerance is 2^(data level - level): level 14 with data level 16 gives 4, squared 16. The
  // cap of 46340 is the largest integer whose square fits int32_t.
  float t = 1.0f / std::ldexp(1.0f, id.m_cLevel - id.m_cDataLevel);
  int32_t tol = t >= 46340.0f ? 46340 : static_cast<int32_t>(t);
  int32_t tol2 = tol * tol;
  ReleaseLabels();
  m_pLabelBlock = _kestu_vi::VNewArray<CKVDBGeoMArcLable>(starts, __FILE__, __LINE__);
  if (!m_pLabelBlock) return 0;
  int next = 0;
  for (int ti = 0; ti < m_arrTables.GetSize(); ++ti) {
    const CKVDTLableTable& table = m_arrTables[ti];
    for (int i = 0; i < table.m_arrRecords.GetSize(); ++i) {
      CKVDTLableRecord* s = table.m_arrRecords[i];
      if (!s || s->m_pPrev) continue;
      CKVDBGeoMArcLable& label = m_pLabelBlock[next++];
      label.Clear();
      // Copies the full buffer, so m_pText must point to one at least as large.
      if (s->m_pText) std::memcpy(label.m_wszText, s->m_pText, sizeof label.m_wszText);
      label.AddPiece(s->m_pId, s->m_pPiece);
      int followed = 0;
      // Follows at most 257 further records, so a label gets no more than 258 pieces.
      for (CKVDTLableRecord* r = s->m_pNext; r && r != s && followed < 257; r = r->m_pNext, ++followed)
        label.AddPiece(r->m_pId, r->m_pPiece);
      label.Build();
      // Thinning starts one level below the data level, where the squared tolerance is 4; at equal
      // levels it is 1 and the label stays as built.
      if (tol2 >= 2) label.Simplify(tol2, scratch);
      layer->AddLabel(kVGeoMergedArcLable, table.m_nStyle, &label);
    }
  }
  return 1;
}

}  // namespace _kestu_framework
