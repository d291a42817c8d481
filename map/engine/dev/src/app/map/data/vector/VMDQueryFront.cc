/*
 * Turns a map view into unit ids and gathers the data behind them. Query lists the units of a view
 * and can request the missing ones, QueryUnitIDs replaces wanted units by ones that are available
 * at other row offsets, and QueryByIDs and QueryLabels collect layers into a result set. That set
 * and its helper entities are members reused by each call, so an answer lasts only until the next
 * call that runs ClearAnswers. Query also remembers the last view and its ids.
 */
#include "map/engine/dev/src/app/map/data/vector/VMDQueryFront.h"

#include "map/engine/dev/src/app/map/data/VDBSorter.h"
#include "map/engine/dev/src/app/map/data/VDUnitEnum.h"

namespace _kestu_framework {

using _kestu_vi::CVArray;
using _kestu_vi::CVRect;

namespace {

// The comparisons are strict, so neighbouring units that share only an edge do not overlap. Top is
// the larger y value.
bool Overlaps(const CVRect& a, const CVRect& b) {
  return a.left < b.right && b.left < a.right && a.bottom < b.top && b.bottom < a.top;
}

}  // namespace

void VectorQueryFront::ClearAnswers() {
  m_set.Clear();
  m_entityA.Clear();
  m_entityB.Clear();
  m_joiner.Clear();
  // The held units are let go last, because merged labels in the members above point into them.
  m_held.clear();
}

int VectorQueryFront::Init(const CVString& cfgRoot, const CVString& vmpRoot, const CVString& tmpRoot,
                           const CVString& tmpPast, const CVString& importRoot, CKVDCConfig* holder,
                           _kestu_vi::CVMemBuffer* buffer, int offlineCacheSize, int memoryCacheSize,
                           int storeEntries, int storeLimit, int storeMax) {
  if (cfgRoot.IsEmpty() || vmpRoot.IsEmpty() || tmpRoot.IsEmpty() || !holder || !buffer || offlineCacheSize < 0 ||
      memoryCacheSize < 0)
    return 0;
  m_pConfig = nullptr;
  // Query refuses empty rectangles, so with an empty last rectangle the first query after Init
  // cannot match old results.
  m_nLastLevel = 0;
  m_rcLast = CVRect();
  m_arrLast.SetSize(0, 16);
  ClearAnswers();
  m_pBuffer = nullptr;
  m_dataset.Release();
  m_pConfig = holder;
  m_pBuffer = buffer;
  return m_dataset.Init(cfgRoot, vmpRoot, tmpRoot, tmpPast, importRoot, holder, buffer, offlineCacheSize,
                        memoryCacheSize, storeEntries, storeLimit, storeMax);
}

int VectorQueryFront::Query(int level, const _kestu_vi::_VPoint* quad, CVArray<CKVDBID>& outIDs, int request, uint32_t margins,
                            CVRect* outRect) {
  if (!quad || outIDs.GetSize() != 0) return 0;
  CVRect rect = _kestu_vi::GeoQuadBound(quad);
  if (rect.IsEmpty()) return 0;
  // An unchanged view is answered from the stored list without enumerating again. An empty list
  // means the earlier attempt found nothing, so the repeat fails as well.
  if (level == m_nLastLevel && rect.left == m_rcLast.left && rect.top == m_rcLast.top &&
      rect.right == m_rcLast.right && rect.bottom == m_rcLast.bottom) {
    if (m_arrLast.GetSize() == 0) return 0;
    outIDs = m_arrLast;
  } else {
    int64_t lastCentre = m_rcLast.CenterPoint();
    _kestu_vi::CVPoint ref(_kestu_vi::VPackedX(lastCentre), _kestu_vi::VPackedY(lastCentre));
    uint8_t side[4] = {0, 0, 0, 0};  // left, top, right, bottom
    // At an unchanged level, a move of more than a tenth of the last view shifts the reference
    // point half a view in that direction and sets the margin on that side. If the last view was
    // 1000 wide around x 5000 and the new centre is 5200, fx is 0.2, the reference becomes 5500
    // and the right margin is set. The emptiness test also protects the divisions by width and
    // height.
    if (level == m_nLastLevel && !m_rcLast.IsEmpty()) {
      int64_t c = rect.CenterPoint();
      int w = m_rcLast.Width(), h = m_rcLast.Height();
      double fx = static_cast<double>(_kestu_vi::VPackedX(c) - ref.x) / w;
      double fy = static_cast<double>(_kestu_vi::VPackedY(c) - ref.y) / h;
      if (fx > 0.1) ref.x += w / 2, side[2] = 1;
      if (fx < -0.1) ref.x -= w / 2, side[0] = 1;
      if (fy > 0.1) ref.y += h / 2, side[1] = 1;
      if (fy < -0.1) ref.y -= h / 2, side[3] = 1;
    }
    if (margins) side[0] = side[1] = side[2] = side[3] = static_cast<uint8_t>(margins);
    else if (level != m_nLastLevel) side[0] = side[1] = side[2] = side[3] = 0;
    uint32_t word = 0;
    PackUnitMargins(&word, side[0], side[1], side[2], side[3]);
    // The view is stored before the enumeration and its list emptied, so a failed view is
    // remembered as having no units.
    m_nLastLevel = static_cast<uint16_t>(level);
    m_rcLast = rect;
    m_arrLast.SetSize(0, 16);
    m_ptReference = ref;
    if (!EnumVectorUnits(level, &rect, outIDs, 0, 0, word, outRect) || outIDs.GetSize() == 0) return 0;
    CKVMTQSorter sorter;
    sorter.Sort(outIDs.GetData(), static_cast<uint32_t>(outIDs.GetSize()), &m_ptReference, CompareUnitDistance);
    // Cutting after the sort makes the distance order decide which units are dropped.
    if (outIDs.GetSize() > kMaxUnits) outIDs.SetSize(kMaxUnits);
    m_arrLast = outIDs;
  }
  if (!request) return 1;
  // The pointers refer to elements of outIDs, which must not be resized before RequestUnits
  // returns. Units found in memory, in a package or in the store are left out.
  std::vector<CKVDBID*> missing;
  for (int i = outIDs.GetSize() - 1; i >= 0 && missing.size() < kMaxUnits; --i)
    if (!m_dataset.IsUnitReady(&outIDs[i], 1, 0)) missing.push_back(&outIDs[i]);
  if (!missing.empty()) m_dataset.RequestUnits(missing.data(), static_cast<int>(missing.size()), 1);
  return 1;
}

int VectorQueryFront::QueryAndLoad(int level, const _kestu_vi::_VPoint* quad, CVArray<CKVDBID>& outIDs) {
  if (!quad || _kestu_vi::GeoQuadBound(quad).IsEmpty() || outIDs.GetSize() != 0) return 0;
  // A separate array is needed because QueryUnitIDs empties outIDs before it reads the wanted ids.
  CVArray<CKVDBID> work;
  if (!Query(level, quad, work, 0, 0, nullptr)) return 0;
  return QueryUnitIDs(level, quad, work, outIDs);
}

int VectorQueryFront::QueryUnitIDs(int level, const _kestu_vi::_VPoint* quad, const CVArray<CKVDBID>& wanted,
                                   CVArray<CKVDBID>& outIDs) {
  if (!quad || _kestu_vi::GeoQuadBound(quad).IsEmpty()) return 0;
  ClearAnswers();
  outIDs.SetSize(0, 20);
  if (wanted.GetSize() == 0) return 0;
  // A wanted unit is struck from this list by setting its pointer to null once something covers
  // it.
  std::vector<const CKVDBID*> open;
  for (int i = 0; i < wanted.GetSize(); ++i) open.push_back(&wanted[i]);
  std::vector<CKVDBID> found[4];
  int count = 0;
  // One pass over the open units at a row offset; answers whether the
  // pass was cut at the limit.
  auto pass = [&](int offset, int memoryOnly, int limit) {
    for (size_t i = 0; i < open.size(); ++i) {
      if (!open[i]) continue;
      CVArray<CKVDBID> units;
      if (!EnumVectorUnits(level, &open[i]->m_rcBound, units, offset, 1, 0, nullptr) || units.GetSize() == 0) continue;
      CKVDBID unit = units[0];
      if (!m_dataset.IsUnitReady(&unit, 1, memoryOnly)) continue;
      // One unit may cover several wanted ones. If it spans four of them, the first adds it, the
      // other three are struck by the overlap test, and the count grows by one.
      open[i] = nullptr;
      for (auto& other : open)
        if (other && Overlaps(other->m_rcBound, unit.m_rcBound)) other = nullptr;
      found[offset].push_back(unit);
      if (++count >= limit) return true;
    }
    return false;
  };
  bool full = false;
  // The first round looks in memory only, from the wanted row outwards: offsets 0 to 3 below level
  // 16, and only 0 and 1 from there on.
  int lastFirst = level < 16 ? 3 : 1;
  for (int offset = 0; offset <= lastFirst && !full; ++offset) full = pass(offset, 1, kMaxSubstitutes);
  // When memory alone fills the limit, one more unit at offset 1 may still come from a package or
  // the store, since the limit of count + 1 stops the pass after one addition. Otherwise offsets 1
  // to 3 are tried with these sources until the limit is reached.
  if (full)
    pass(1, 0, count + 1);
  else
    for (int offset = 1; offset <= 3 && count < kMaxSubstitutes; ++offset) pass(offset, 0, kMaxSubstitutes);
  // Units go out from offset 3 down to 0, so those of the wanted row come last.
  for (int offset = 3; offset >= 0; --offset)
    for (CKVDBID& id : found[offset]) outIDs.Add(id);
  return outIDs.GetSize() > 0 ? 1 : 0;
}

int VectorQueryFront::QueryByIDs(const CKVDBID* ids, int count, CKVDBEntiySet** out, int kind) {
  if (!ids || count < 1) return 0;
  ClearAnswers();
  for (int i = 0; i < count; ++i) {
    const CKVDBID& id = ids[i];
    m_set.SetLevel(id.m_cViewLevel);
    m_set.UnionBound(id.m_rcBound);
    std::shared_ptr<CKVDBEntiy> unit = m_dataset.GetUnit(&id);
    // A unit without layers is passed over unless it carries the empty mark. Its level and bound
    // have already entered the set, as have those of units that could not be read.
    if (!unit || (!unit->m_nEmptyMark && unit->GetLayerCount() == 0)) continue;
    // Holding the unit keeps its data alive until the next ClearAnswers, even if the cache evicts
    // it.
    m_held.push_back(unit);
    m_entityA.m_nEmptyMark = unit->m_nEmptyMark;
    m_entityA.SetID(id);
    CVArray<CKVDBGeoLayer*> layers;
    // Kind 257 takes only the line layers and puts an empty layer of type 9 in front of them.
    if (kind == 257) {
      CKVDBGeoLayer images;
      images.m_nType = 9;
      m_entityA.AddLayerCopy(&images);
      unit->GetLineLayers(layers);
    } else {
      unit->GetGeoLayers(layers);
    }
    for (int k = 0; k < layers.GetSize(); ++k) m_entityA.AddLayerCopy(layers[k]);
    m_entityA.Filter(m_pBuffer);
    m_set.AddEntity(&m_entityA);
  }
  if (out) *out = &m_set;
  return m_set.GetData()->GetSize() > 0 ? 1 : 0;
}

CKVDBEntiySet* VectorQueryFront::QueryLabels(int level, const _kestu_vi::_VPoint* quad, int subKind) {
  // 0 gathers point and line labels, 1 only points, 16 only lines. Null is answered just for other
  // values; a view without units gives the empty set.
  if (subKind != 0 && subKind != 1 && subKind != 16) return nullptr;
  CVArray<CKVDBID> units;
  ClearAnswers();
  if (!Query(level, quad, units, 0, 0, nullptr)) return &m_set;
  bool points = subKind != 16, lines = subKind != 1;
  CKVDBGeoLayer* merged = nullptr;
  const CKVDBID* lastId = nullptr;
  for (int i = 0; i < units.GetSize(); ++i) {
    m_set.SetLevel(units[i].m_cViewLevel);
    m_set.UnionBound(units[i].m_rcBound);
    // Labels come from units already in memory, so this call neither reads files nor requests
    // units.
    std::shared_ptr<CKVDBEntiy> unit = m_dataset.FindCached(&units[i]);
    if (!unit) continue;
    m_held.push_back(unit);  // the merged labels point into it
    CKVDBGeoLayer* layer = nullptr;
    if (points && unit->FindLayer(3, &layer) && layer) {
      // The shared point layer is created at the first unit that has one, and m_entityA takes that
      // unit's id. Later units merge into the same layer.
      if (!merged) {
        m_entityA.SetID(units[i]);
        CKVDBGeoLayer empty;
        empty.m_nType = 3;
        m_entityA.AddLayerCopy(&empty);
        m_entityA.FindLayer(3, &merged);
      }
      CKVDBGeoObjSet** sets = nullptr;
      int n = layer->GetData(&sets);
      for (int k = n - 1; k >= 0 && merged; --k) merged->MergePointLabels(sets[k]);
    }
    if (lines) {
      if (unit->FindLayer(5, &layer) && layer) m_joiner.AddArcLabels(&units[i], layer, m_pBuffer);
      if (unit->FindLayer(13, &layer) && layer) m_joiner.AddArc3DLabels(&units[i], layer, m_pBuffer);
    }
    // This points into the local units array and names the last unit found in memory, whose id the
    // joined line labels take.
    lastId = &units[i];
  }
  if (lines && lastId && m_joiner.m_arrTables.GetSize() > 0) {
    m_entityB.SetID(*lastId);
    if (m_joiner.BuildMergedLabels(&m_entityB, m_pBuffer) && m_entityB.GetLayerCount() > 0) m_set.AddEntity(&m_entityB);
  }
  if (m_entityA.GetLayerCount() > 0) {
    // Filtering and sorting wait until the labels of all units are merged, so they work on the
    // combined layer.
    m_entityA.Filter(m_pBuffer);
    m_entityA.SortLabels();
    m_set.AddEntity(&m_entityA);
  }
  return &m_set;
}

}  // namespace _kestu_framework
