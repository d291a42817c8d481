#include "map/engine/dev/src/app/map/data/satellite/VDImageFront.h"

#include "map/engine/dev/inc/vi/vos/VMem.h"
#include "map/engine/dev/src/app/map/data/DPSimplifier.h"
#include "map/engine/dev/src/app/map/data/VDBSorter.h"
#include "map/engine/dev/src/app/map/data/VDUnitEnum.h"

namespace _kestu_framework {

using _kestu_vi::CVArray;
using _kestu_vi::CVRect;

namespace {

// Here top is the larger y. The comparisons are strict, so rectangles that merely share an edge,
// such as 0 to 10 and 10 to 20, do not overlap.
bool Overlaps(const CVRect& a, const CVRect& b) {
  return a.left < b.right && b.left < a.right && a.bottom < b.top && b.bottom < a.top;
}

}  // namespace

void CKVDImageFront::ResetFront() {
  m_pConfig = nullptr;
  m_nLastLevel = 0;
  m_rcLast = CVRect();
  m_arrLast.SetSize(0, 16);
  // The set lists raw pointers to entities that m_held owns, so it is emptied before they are let
  // go.
  m_set.Clear();
  m_held.clear();
  m_pBuffer = nullptr;
}

int CKVDImageFront::Query(int level, const _kestu_vi::_VPoint* quad, CVArray<CKVDBID>& outIDs, int request) {
  if (!quad || outIDs.GetSize() != 0) return 0;
  CVRect rect = _kestu_vi::GeoQuadBound(quad);
  if (rect.IsEmpty()) return 0;
  if (level == m_nLastLevel && rect.left == m_rcLast.left && rect.top == m_rcLast.top && rect.right == m_rcLast.right &&
      rect.bottom == m_rcLast.bottom) {
    if (m_arrLast.GetSize() == 0) return 0;
    outIDs = m_arrLast;
  } else {
    // The view is remembered before the work starts. If a step below gives up, the list stays
    // empty and a repeat of this view returns 0 without enumerating.
    m_nLastLevel = static_cast<uint16_t>(level);
    m_rcLast = rect;
    m_arrLast.SetSize(0, 16);
    if (!Covered(level, rect)) return 0;
    auto enumerate = [this](int l, const CVRect* r, CVArray<CKVDBID>& o, int offset) { return Enum(l, r, o, offset); };
    if (!VDViewUnits(enumerate, level, rect, quad, outIDs, kMaxUnits)) return 0;
    m_arrLast = outIDs;
  }
  // This also runs for a remembered view, so units still missing are asked for again while the
  // view stands still.
  if (request) RequestMissing(outIDs);
  return 1;
}

int CKVDImageFront::QueryUnitIDs(int level, const _kestu_vi::_VPoint* quad, const CVArray<CKVDBID>& wanted,
                                 CVArray<CKVDBID>& outIDs) {
  if (!quad || _kestu_vi::GeoQuadBound(quad).IsEmpty()) return 0;
  m_set.Clear();
  m_held.clear();
  outIDs.SetSize(0, 20);
  if (wanted.GetSize() == 0) return 1;
  std::vector<const CKVDBID*> open;
  for (int i = 0; i < wanted.GetSize(); ++i) open.push_back(&wanted[i]);
  std::vector<CKVDBID> found[4];
  int count = 0;
  // Nearer offsets are tried first, so when the limit of substitutes is reached it is the coarser
  // ones that drop out.
  for (int offset = 1; offset <= 3 && count < kMaxSubstitutes; ++offset) {
    for (size_t i = 0; i < open.size() && count < kMaxSubstitutes; ++i) {
      if (!open[i]) continue;
      CVArray<CKVDBID> units;
      if (!Enum(level, &open[i]->m_rcBound, units, offset) || units.GetSize() == 0) continue;
      CKVDBID unit = units[0];
      if (!IsAvailable(&unit)) continue;
      open[i] = nullptr;
      // One substitute serves every wanted unit it overlaps: four wanted units under the same
      // coarser unit give one entry, not four.
      for (auto& other : open)
        if (other && Overlaps(other->m_rcBound, unit.m_rcBound)) other = nullptr;
      found[offset].push_back(unit);
      ++count;
    }
  }
  for (int offset = 3; offset >= 1; --offset)
    for (CKVDBID& id : found[offset]) outIDs.Add(id);
  return 1;
}

int CKVDImageFront::QueryByIDs(const CKVDBID* ids, int count, CKVDBEntiySet** out) {
  if (!ids || count < 1) return 0;
  m_set.Clear();
  m_held.clear();
  for (int i = 0; i < count; ++i) {
    // Load takes a changeable ID and may write to it, so it gets a copy. Level and bound are taken
    // before loading and thus include units that fail to load.
    CKVDBID id = ids[i];
    m_set.SetLevel(id.m_cViewLevel);
    m_set.UnionBound(id.m_rcBound);
    std::shared_ptr<CKVDBEntiy> unit = Load(&id);
    if (!unit) continue;
    m_held.push_back(unit);  // kept alive while the answer lists it
    m_set.AddEntity(unit.get());
  }
  if (m_set.GetData()->GetSize() == 0) return 0;
  if (out) *out = &m_set;
  return 1;
}

int VDViewUnits(const VDEnumUnits& enumerate, int level, const CVRect& rect, const _kestu_vi::_VPoint* quad,
                CVArray<CKVDBID>& out, int max) {
  out.SetSize(0);
  CVArray<CKVDBID> all;
  if (!enumerate(level, &rect, all, 0)) return 0;
  GeoTester tester;
  // Enumeration went by the bounding rectangle; this drops units in its corners that a turned view
  // does not touch.
  for (int i = 0; i < all.GetSize(); ++i)
    if (RectIntersectsPolygon(&tester, &all[i].m_rcBound, quad, 4)) out.Add(all[i]);
  if (out.GetSize() == 0) return 0;
  int64_t c = rect.CenterPoint();
  _kestu_vi::CVPoint ref(_kestu_vi::VPackedX(c), _kestu_vi::VPackedY(c));
  CKVMTQSorter sorter;
  sorter.Sort(out.GetData(), static_cast<uint32_t>(out.GetSize()), &ref, CompareUnitDistance);
  // Cutting after the sort loses the farthest units: of 620 with a limit of 500, the last 120 go.
  if (out.GetSize() > max) out.SetSize(max);
  return 1;
}

// Ownership of pixels passes in with the call: the image object takes them, or they are freed here
// on failure, so the caller must not free them.
std::shared_ptr<CKVDBEntiy> VDImageEntity(const CKVDBID& id, unsigned char* pixels, uint32_t bytes, int width,
                                          int height, int depth, int lineLayers) {
  if (!pixels) return nullptr;
  auto entity = std::make_shared<CKVDBEntiy>();
  entity->SetID(id);
  CKVDBGeoLayer image;
  image.m_nType = kVGeoImage;
  entity->AddLayerCopy(&image);
  CKVDBGeoLayer lines;
  lines.m_nType = 4;
  for (int i = 0; i < lineLayers; ++i) entity->AddLayerCopy(&lines);
  CKVDBGeoLayer* layer = (*entity->GetLayers())[0];
  CKVDBGeoImage empty;
  layer->AddObjectCopy(kVGeoImage, 0, &empty);
  // The layer holds a copy of the empty object, so that copy is fetched back to receive the
  // pixels.
  CKVDBGeoObjSet** sets = nullptr;
  CKVDBGeoImage* object = nullptr;
  if (layer->GetData(&sets) > 0 && sets[0]->GetData()->GetSize() > 0)
    object = static_cast<CKVDBGeoImage*>((*sets[0]->GetData())[0]);
  if (!object || !object->SetImage(pixels, bytes, static_cast<uint32_t>(width), static_cast<uint32_t>(height),
                                   static_cast<uint32_t>(depth))) {
    _kestu_vi::CVMem::Deallocate(pixels);
    return nullptr;
  }
  return entity;
}

}  // namespace _kestu_framework
