/*
 * Decodes a map data unit into layers, sets and objects, and then answers queries on them, filters
 * them for a level and sorts their labels. Decoding goes from the layer headers to the set table
 * and then the set blocks, checking sizes before each step. The layer list holds plain pointers,
 * while ownership lies with the decoded block and the list of added copies. Entity sets follow the
 * same split and also keep a rectangle covering the entities added to them.
 */
#include "map/engine/dev/src/app/map/data/VDBEntiy.h"

#include <cmath>

#include "map/engine/dev/src/app/map/data/VDBGeoLabel.h"

using _kestu_vi::CVArray;
using _kestu_vi::CVMemBuffer;

namespace _kestu_framework {

CKVDBEntiy::CKVDBEntiy() {
  m_arrLayers.SetSize(0, 16);
  m_arrAddedLayers.SetSize(0, 16);
}

void CKVDBEntiy::Clear() {
  m_nEmptyMark = 0;
  // This list points into the block and at the added copies, so it is emptied without deleting
  // anything; the two owners below free the layers.
  m_arrLayers.SetSize(0, 16);
  _kestu_vi::VDelete(m_pLayerBlock);
  m_pLayerBlock = nullptr;
  for (int i = 0; i < m_arrAddedLayers.GetSize(); ++i) _kestu_vi::VDelete(m_arrAddedLayers[i]);
  m_arrAddedLayers.SetSize(0, 16);
}

uint32_t CKVDBEntiy::Read(const unsigned char* buffer, uint32_t length, int version) {
  if (!buffer || length == 0) return 0;
  Clear();
  if (!Decode(buffer, length, version)) {
    // A failed decode can leave some layers built, and this second clearing removes them.
    Clear();
    return 0;
  }
  return length;
}

int CKVDBEntiy::Decode(const unsigned char* buf, uint32_t length, int version) {
  const uint32_t layers = buf[0];
  // A unit without layers is valid: Read still answers its length.
  if (layers == 0) return 1;
  // Every set has an 8-byte table entry: a unit whose headers ask for more
  // sets than its table can hold fails before any set is made.
  uint64_t claimed = 0;
  // The loop bound keeps the header bytes read here inside the unit. Negative counts add nothing
  // to the sum.
  for (uint32_t i = 0; i < layers && 3 + 3 * i < length; ++i) {
    int count = static_cast<int16_t>(VReadU16(buf + 1 + 3 * i));
    if (count > 0) claimed += static_cast<uint64_t>(count);
  }
  // Two layers with 1 and 3 sets need at least 1 + 6 + 32 = 39 bytes.
  if (1 + 3 * static_cast<uint64_t>(layers) + 8 * claimed > length) return 0;
  m_pLayerBlock = _kestu_vi::VNewArray<CKVDBGeoLayer>(static_cast<int>(layers), __FILE__, __LINE__);
  if (!m_pLayerBlock) return 0;
  uint32_t sets = 0;
  for (uint32_t i = 0; i < layers; ++i) {
    uint32_t at = 1 + 3 * i;
    // A layer header takes 3 bytes; another answer from ReadHeader means that it was refused.
    if (at >= length || m_pLayerBlock[i].ReadHeader(buf + at, length - at) != 3) return 0;
    m_arrLayers.Add(&m_pLayerBlock[i]);
    sets += static_cast<uint32_t>(m_pLayerBlock[i].m_arrSets.GetSize());
  }
  // The set table: S entries from 1 + 3L, all before the end.
  const uint64_t table = 1 + 3 * static_cast<uint64_t>(layers);
  if (table + 8 * static_cast<uint64_t>(sets) > length) return 0;
  auto entry = [&](uint32_t k) { return buf + table + 8 * static_cast<uint64_t>(k); };
  uint32_t k = 0;
  for (uint32_t i = 0; i < layers; ++i) {
    CKVDBGeoLayer& layer = m_pLayerBlock[i];
    // The counter k runs on across layers, because the table lists the sets layer by layer without
    // a break.
    for (int s = 0; s < layer.m_arrSets.GetSize(); ++s) layer.m_arrSets[s]->m_nStyle = VReadU32(entry(k++));
  }
  // Set k runs from its offset to the next set's offset (the last to the
  // end of the unit); an offset beyond the next one or the end fails.
  k = 0;
  for (uint32_t i = 0; i < layers; ++i) {
    CKVDBGeoLayer& layer = m_pLayerBlock[i];
    for (int s = 0; s < layer.m_arrSets.GetSize(); ++s, ++k) {
      uint32_t start = VReadU32(entry(k) + 4);
      // In a unit of 200 bytes with two sets at offsets 40 and 120, the first set gets bytes 40 to
      // 119 and the second 120 to 199.
      uint32_t end = k + 1 < sets ? VReadU32(entry(k + 1) + 4) : length;
      if (start > end || end > length) return 0;
      CKVDBGeoObjSet* set = layer.m_arrSets[s];
      if (set->Read(buf + start, end - start, version) != end - start) return 0;
      CVArray<CKVDBGeoObj*>& objs = set->m_arrObjects;
      // Piece offsets count from the start of the unit, not of the set, so the whole buffer is
      // passed, and this must happen while it is still there. The set's type decides which class
      // the objects are cast to, so test and cast must stay paired.
      if (set->m_nType == kVGeoArcLable) {
        for (int j = objs.GetSize() - 1; j >= 0; --j)
          static_cast<CKVDBGeoBArcLable*>(objs[j])->ResolvePieces(buf, length);
      } else if (set->m_nType == kVGeoArc3DLable) {
        for (int j = objs.GetSize() - 1; j >= 0; --j)
          static_cast<CKVDBGeoBArc3DLable*>(objs[j])->ResolvePieces(buf, length);
      }
    }
  }
  return 1;
}

int CKVDBEntiy::AddLayerCopy(const CKVDBGeoLayer* layer) {
  if (!layer) return 0;
  CKVDBGeoLayer* copy = VNEW(CKVDBGeoLayer);
  if (!copy) return 0;
  *copy = *layer;
  // The copy goes into both lists: this one owns it and the next makes it visible to queries.
  // Missing the first would leak it.
  m_arrAddedLayers.Add(copy);
  m_arrLayers.Add(copy);
  return 1;
}

namespace {

// Appends without emptying out first, so the size answered includes entries that were there before
// the call.
template <class Pred>
int CollectLayers(const CVArray<CKVDBGeoLayer*>& layers, CVArray<CKVDBGeoLayer*>& out, Pred pred) {
  for (int i = 0; i < layers.GetSize(); ++i)
    if (layers[i] && pred(layers[i]->m_nType)) out.Add(layers[i]);
  return out.GetSize();
}

bool IsLabelType(int type) { return type == 3 || type == 5 || type == 6 || type == 10 || type == 13; }

}  // namespace

int CKVDBEntiy::GetGeoLayers(CVArray<CKVDBGeoLayer*>& out) const {
  return CollectLayers(m_arrLayers, out,
                       [](int t) { return t == 4 || t == 7 || t == 8 || t == 9 || t == 12 || t == 14; });
}

int CKVDBEntiy::GetLineLayers(CVArray<CKVDBGeoLayer*>& out) const {
  return CollectLayers(m_arrLayers, out, [](int t) { return t == 4 || t == 12; });
}

// The layer argument may be null when the caller just wants to know whether such a layer exists.
int CKVDBEntiy::FindLayer(int type, CKVDBGeoLayer** layer) const {
  if (!IsLabelType(type)) return 0;
  for (int i = 0; i < m_arrLayers.GetSize(); ++i) {
    if (m_arrLayers[i] && m_arrLayers[i]->m_nType == type) {
      if (layer) *layer = m_arrLayers[i];
      return 1;
    }
  }
  return 0;
}

int CKVDBEntiy::GetLabelLayer(int type, CKVDBGeoObjSet*** sets) const {
  CKVDBGeoLayer* layer = nullptr;
  if (!FindLayer(type, &layer)) return 0;
  return layer->GetData(sets);
}

int CKVDBEntiy::Filter(CVMemBuffer* scratch) {
  if (!scratch) return 0;
  const CKVDBID& id = m_id;
  uint32_t mask = LevelMaskBit(id.m_cLevel, id.m_cFirstLevel);
  // At these levels one object carrying the level's bit is enough to keep the mask; the nested
  // loops stop at the first one. Without this check, a unit whose objects lack the bit would find
  // no match for it.
  if (id.m_cLevel >= 20) {
    bool found = false;
    for (int i = m_arrLayers.GetSize() - 1; i >= 0 && !found; --i) {
      CKVDBGeoLayer* layer = m_arrLayers[i];
      for (int s = layer ? layer->m_arrSets.GetSize() - 1 : -1; s >= 0 && !found; --s) {
        CKVDBGeoObjSet* set = layer->m_arrSets[s];
        for (int o = set ? set->m_arrObjects.GetSize() - 1 : -1; o >= 0 && !found; --o) {
          CKVDBGeoObj* obj = set->m_arrObjects[o];
          found = obj && (obj->m_cLevelMask & mask);
        }
      }
    }
    if (!found) mask = LevelMaskBit(19, id.m_cFirstLevel);
  }
  // Tolerance 1 / 2^(level - data level) unit coordinates, truncated; its
  // square stays within 32 bits.
  float t = 1.0f / std::ldexp(1.0f, id.m_cLevel - id.m_cDataLevel);
  // Level 16 on data of level 18 gives t = 4, and 16 is passed as the squared tolerance. When the
  // level is above the data level, t is below 1 and truncates to 0. The cap is the largest integer
  // whose square fits in a signed 32-bit number.
  int32_t tol = t >= 46340.0f ? 46340 : static_cast<int32_t>(t);
  for (int i = m_arrLayers.GetSize() - 1; i >= 0; --i)
    if (m_arrLayers[i]) m_arrLayers[i]->Filter(mask & 0xFF, tol * tol, scratch);
  return 1;
}

int CKVDBEntiy::SortLabels() {
  for (int i = m_arrLayers.GetSize() - 1; i >= 0; --i)
    if (m_arrLayers[i]) m_arrLayers[i]->SortLabels();
  return 1;
}

// Entity sets --------------------------------------------------------------

CKVDBEntiySet::CKVDBEntiySet() {
  m_arrEntities.SetSize(0, 16);
  m_arrAddedEntities.SetSize(0, 16);
}

void CKVDBEntiySet::Clear() {
  m_nLevel = 0;
  m_rcBound.SetRectEmpty();
  // Entities listed through AddEntity belong to their caller and are just forgotten here; the
  // block and the added entities are deleted below.
  m_arrEntities.SetSize(0, 16);
  _kestu_vi::VDelete(m_pEntityBlock);
  m_pEntityBlock = nullptr;
  for (int i = 0; i < m_arrAddedEntities.GetSize(); ++i) _kestu_vi::VDelete(m_arrAddedEntities[i]);
  m_arrAddedEntities.SetSize(0, 16);
}

int CKVDBEntiySet::UnionBound(const _kestu_vi::CVRect& r) {
  if (r.IsEmpty()) return 0;
  // An empty bound has no position to widen from, so the first rectangle replaces it. After that,
  // 0 to 10 joined with 20 to 30 gives 0 to 30, gap included.
  if (m_rcBound.IsEmpty()) {
    m_rcBound = r;
    return 1;
  }
  if (r.left < m_rcBound.left) m_rcBound.left = r.left;
  if (r.bottom < m_rcBound.bottom) m_rcBound.bottom = r.bottom;
  if (r.right > m_rcBound.right) m_rcBound.right = r.right;
  if (r.top > m_rcBound.top) m_rcBound.top = r.top;
  return 1;
}

int CKVDBEntiySet::AddEntity(CKVDBEntiy* entity) {
  // The bound is widened before listing, so an entity with an empty rectangle is refused and
  // leaves the set unchanged.
  if (!entity || !UnionBound(entity->m_id.m_rcBound)) return 0;
  m_arrEntities.Add(entity);
  return 1;
}

}  // namespace _kestu_framework
