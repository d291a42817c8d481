/*
 * Stores map objects in sets of one type and groups the sets into layers. A layer's ReadHeader
 * makes empty typed sets, and each set's Read then fills one block of objects and lists pointers
 * to them. Filter, SortLabels and the copy operators work on the lists, while the blocks and the
 * added lists decide what is freed. Type and style must be set before Read, because the type picks
 * the class to build and the style is stamped on point labels.
 */
#include "map/engine/dev/src/app/map/data/VDBGeoSet.h"

#include "map/engine/dev/src/app/map/data/VDBGeoLabel.h"
#include "map/engine/dev/src/app/map/data/VDBSorter.h"

using _kestu_vi::CVMemBuffer;

namespace _kestu_framework {

namespace {

// Engine arrays of objects of one type.
struct GeoObjOps {
  CKVDBGeoObj* (*make)(int n);
  // Indexing goes through the real class because derived objects can be larger than CKVDBGeoObj,
  // so arithmetic on the base pointer would use the wrong step.
  CKVDBGeoObj* (*at)(CKVDBGeoObj* first, int i);
  void (*destroy)(CKVDBGeoObj* first);
  void (*assign)(CKVDBGeoObj* to, const CKVDBGeoObj* from);
};

template <class T>
constexpr GeoObjOps OpsOf() {
  return {
      [](int n) -> CKVDBGeoObj* { return _kestu_vi::VNewArray<T>(n, __FILE__, __LINE__); },
      [](CKVDBGeoObj* first, int i) -> CKVDBGeoObj* { return static_cast<T*>(first) + i; },
      [](CKVDBGeoObj* first) { _kestu_vi::VDelete(static_cast<T*>(first)); },
      [](CKVDBGeoObj* to, const CKVDBGeoObj* from) { *static_cast<T*>(to) = *static_cast<const T*>(from); },
  };
}

// Indexed by type - 3, so the order matters and the empty entry for 11 keeps 12 and 13 in place.
// Type 12, for example, is entry 9.
const GeoObjOps kOps[] = {
    OpsOf<CKVDBGeoMPointLable>(),  // 3
    OpsOf<CKVDBGeoBArc>(),         // 4
    OpsOf<CKVDBGeoBArcLable>(),    // 5
    OpsOf<CKVDBGeoMArcLable>(),    // 6
    OpsOf<CKVDBGeoBRegion2D>(),    // 7
    OpsOf<CKVDBGeoBRegion3D>(),    // 8
    OpsOf<CKVDBGeoImage>(),        // 9
    OpsOf<CKVDBGeoMEventLable>(),  // 10
    {},                            // 11
    OpsOf<CKVDBGeoBArc3D>(),       // 12
    OpsOf<CKVDBGeoBArc3DLable>(),  // 13
};

// Type 7 gives kOps[4]; types 2, 11 and 14 give null, so the empty entry is never handed out.
const GeoObjOps* OpsFor(int type) { return IsGeoObjType(type) ? &kOps[type - 3] : nullptr; }

// The class to destroy is taken from the first object's m_nType, which must therefore still name
// the class the block was made with.
void DestroyBlock(CKVDBGeoObj* first) {
  if (const GeoObjOps* ops = first ? OpsFor(first->m_nType) : nullptr) ops->destroy(first);
}

// An owned copy of the object in a block of one, or null.
CKVDBGeoObj* CopyOf(const CKVDBGeoObj* o) {
  const GeoObjOps* ops = o ? OpsFor(o->m_nType) : nullptr;
  // Even a single object is made as an array of one, so DestroyBlock can free it the same way as a
  // large block.
  CKVDBGeoObj* copy = ops ? ops->make(1) : nullptr;
  if (copy) ops->assign(copy, o);
  return copy;
}

// The sorted elements are pointers, so a and b point to pointers. Ranks 5 and 9 answer 1, which
// puts the 9 first. A null compares equal to everything, which is no usable order, so SortLabels
// drops nulls beforehand.
int RankOrder(const void* a, const void* b) {
  auto* x = *static_cast<CKVDBGeoObj* const*>(a);
  auto* y = *static_cast<CKVDBGeoObj* const*>(b);
  if (!x || !y || x->m_nType != kVGeoPointLable || y->m_nType != kVGeoPointLable) return 0;
  uint16_t rx = static_cast<const CKVDBGeoMPointLable*>(x)->m_nRank;
  uint16_t ry = static_cast<const CKVDBGeoMPointLable*>(y)->m_nRank;
  return rx < ry ? 1 : rx > ry ? -1 : 0;
}

}  // namespace

bool IsGeoObjType(int type) { return type >= 3 && type <= 13 && type != 11; }

// Types 6 and 10 have a class but are refused here, so Read and ReadHeader reject them; such
// objects enter a set through AddObject, AddObjectCopy or assignment.
bool IsUnitObjType(int type) {
  switch (type) {
    case 3: case 4: case 5: case 7: case 8: case 9: case 12: case 13:
      return true;
    default:
      return false;
  }
}

// Object sets --------------------------------------------------------------

CKVDBGeoObjSet::CKVDBGeoObjSet() {
  m_arrObjects.SetSize(0, 16);
  m_arrAddedObjects.SetSize(0, 16);
}

// The list is emptied first because its entries point into the blocks destroyed next. Pointers
// that came in through AddObject are just dropped, not destroyed.
void CKVDBGeoObjSet::Clear() {
  m_arrObjects.SetSize(0, 16);
  DestroyBlock(m_pObjectBlock);
  m_pObjectBlock = nullptr;
  for (int i = 0; i < m_arrAddedObjects.GetSize(); ++i) DestroyBlock(m_arrAddedObjects[i]);
  m_arrAddedObjects.SetSize(0, 16);
}

int CKVDBGeoObjSet::SetType(int type) {
  Clear();
  m_nType = type;
  return 1;
}

// Copies what is listed, not what is stored: block objects and added ones all end up in one new
// block, and unlisted objects are left behind.
CKVDBGeoObjSet& CKVDBGeoObjSet::operator=(const CKVDBGeoObjSet& o) {
  if (this == &o) return *this;
  Clear();
  m_nType = o.m_nType;
  m_nStyle = o.m_nStyle;
  int n = o.m_arrObjects.GetSize();
  const GeoObjOps* ops = OpsFor(m_nType);
  if (n < 1 || !ops) return *this;
  m_pObjectBlock = ops->make(n);
  if (!m_pObjectBlock) return *this;
  for (int i = 0; i < n; ++i) {
    const CKVDBGeoObj* from = o.m_arrObjects[i];
    // Filter leaves nulls in the list, so a set copied after filtering can come out empty.
    if (!from || from->m_nType != m_nType) {
      Clear();
      return *this;
    }
    CKVDBGeoObj* to = ops->at(m_pObjectBlock, i);
    ops->assign(to, from);
    m_arrObjects.Add(to);
  }
  return *this;
}

// With n = 2 and record sizes 10 and 6, the records start at 6 and 16 and the answer is 22. A null
// block, zero length or unset type leaves the old content alone; later failures have already
// cleared it.
uint32_t CKVDBGeoObjSet::Read(const unsigned char* block, uint32_t length, int version) {
  if (!block || length == 0 || m_nType == -1) return 0;
  Clear();
  if (length < 2) return 0;
  uint32_t n = VReadU16(block);
  if (n == 0) return 2;
  if (length < 2 + 2 * n || !IsUnitObjType(m_nType)) return 0;
  const GeoObjOps* ops = OpsFor(m_nType);
  m_pObjectBlock = ops->make(static_cast<int>(n));
  if (!m_pObjectBlock) return 0;
  uint32_t p = 2 + 2 * n;
  for (uint32_t i = 0; i < n; ++i) {
    uint32_t size = VReadU16(block + 2 + 2 * i);
    CKVDBGeoObj* obj = ops->at(m_pObjectBlock, static_cast<int>(i));
    // p never exceeds length here, so the subtraction cannot wrap. The object must also consume
    // exactly its stated size, or the whole set is dropped.
    if (size > length - p || obj->Read(block + p, size, version) != size) {
      Clear();
      return 0;
    }
    p += size;
    // A label left out here still occupies its place in the block, so list and block indices can
    // differ.
    if (m_nType != kVGeoPointLable || static_cast<CKVDBGeoMPointLable*>(obj)->m_cPriority != 0xFF)
      m_arrObjects.Add(obj);
  }
  // Walks the block rather than the list, so unlisted labels get the style too. A later change of
  // the set's style does not reach them.
  if (m_nType == kVGeoPointLable)
    for (uint32_t i = 0; i < n; ++i)
      static_cast<CKVDBGeoMPointLable*>(ops->at(m_pObjectBlock, static_cast<int>(i)))->m_nStyle = m_nStyle;
  return p;
}

// The object's type is not compared with m_nType, yet a set holding a foreign type copies as
// empty. The object must outlive its entry in the list.
int CKVDBGeoObjSet::AddObject(CKVDBGeoObj* object) {
  if (!object) return 0;
  m_arrObjects.Add(object);
  return 1;
}

// The copy goes into two lists: m_arrAddedObjects owns it and m_arrObjects shows it.
int CKVDBGeoObjSet::AddObjectCopy(const CKVDBGeoObj* object) {
  CKVDBGeoObj* copy = CopyOf(object);
  if (!copy) return 0;
  m_arrAddedObjects.Add(copy);
  m_arrObjects.Add(copy);
  return 1;
}

int CKVDBGeoObjSet::Filter(uint32_t mask, int32_t tol2, CVMemBuffer* scratch) {
  for (int i = m_arrObjects.GetSize() - 1; i >= 0; --i) {
    CKVDBGeoObj* obj = m_arrObjects[i];
    if (!obj) continue;
    if ((obj->m_cLevelMask & mask) == 0) {
      // Only the entry is cleared. The object stays in its block until Clear, and the other
      // entries keep their indices.
      m_arrObjects[i] = nullptr;
    } else if (obj->m_nType != kVGeoImage && tol2 >= 1) {
      obj->Simplify(tol2, scratch);
    }
  }
  return 1;
}

int CKVDBGeoObjSet::SortLabels() {
  if (m_nType != kVGeoPointLable) return 1;
  _kestu_vi::CVArray<CKVDBGeoObj*> kept;
  kept.SetSize(0, 16);
  for (int i = 0; i < m_arrObjects.GetSize(); ++i)
    if (m_arrObjects[i]) kept.Add(m_arrObjects[i]);
  m_arrObjects.Copy(kept);
  // Only the pointers are moved, so swapping them bytewise is fine and the objects keep their
  // addresses.
  CKVBTQSorter().Sort(m_arrObjects.GetData(), static_cast<uint32_t>(m_arrObjects.GetSize()),
                      sizeof(CKVDBGeoObj*), RankOrder);
  return 1;
}

// Layers -------------------------------------------------------------------

CKVDBGeoLayer::CKVDBGeoLayer() {
  m_arrSets.SetSize(0, 16);
  m_arrAddedSets.SetSize(0, 16);
}

void CKVDBGeoLayer::Clear() {
  m_nType = -1;
  m_nSetCount = 0;
  m_arrSets.SetSize(0, 16);
  _kestu_vi::VDelete(m_pSetBlock);
  m_pSetBlock = nullptr;
  for (int i = 0; i < m_arrAddedSets.GetSize(); ++i) _kestu_vi::VDelete(m_arrAddedSets[i]);
  m_arrAddedSets.SetSize(0, 16);
}

// Block sets and added sets alike are copied into one new block. A set with a null object is
// copied as an empty set, while a null set clears the whole layer.
CKVDBGeoLayer& CKVDBGeoLayer::operator=(const CKVDBGeoLayer& o) {
  if (this == &o) return *this;
  Clear();
  m_nType = o.m_nType;
  m_nSetCount = o.m_nSetCount;
  int n = o.m_arrSets.GetSize();
  if (n < 1) return *this;
  m_pSetBlock = _kestu_vi::VNewArray<CKVDBGeoObjSet>(n, __FILE__, __LINE__);
  if (!m_pSetBlock) return *this;
  for (int i = 0; i < n; ++i) {
    if (!o.m_arrSets[i]) {
      Clear();
      return *this;
    }
    m_pSetBlock[i] = *o.m_arrSets[i];
    m_arrSets.Add(&m_pSetBlock[i]);
  }
  return *this;
}

uint32_t CKVDBGeoLayer::ReadHeader(const unsigned char* bytes, uint32_t length) {
  if (!bytes || length == 0) return 0;
  Clear();
  if (length <= 2) return 0;
  // The count is signed, so 0xFFFF reads as -1 and gives a valid header with no sets. The type is
  // checked even then.
  int count = static_cast<int16_t>(VReadU16(bytes));
  int type = static_cast<int8_t>(bytes[2]);
  m_nSetCount = count;
  m_nType = type;
  if (!IsUnitObjType(type)) {
    Clear();
    return 0;
  }
  if (count < 1) return 3;
  m_pSetBlock = _kestu_vi::VNewArray<CKVDBGeoObjSet>(count, __FILE__, __LINE__);
  if (!m_pSetBlock) {
    Clear();
    return 0;
  }
  for (int i = 0; i < count; ++i) {
    m_pSetBlock[i].SetType(type);
    m_arrSets.Add(&m_pSetBlock[i]);
  }
  return 3;
}

// The address points into m_arrSets itself, so it holds only until that list changes. With no
// sets, the caller's variable is left untouched.
int CKVDBGeoLayer::GetData(CKVDBGeoObjSet*** sets) {
  int n = m_arrSets.GetSize();
  if (n && sets) *sets = m_arrSets.GetData();
  return n;
}

int CKVDBGeoLayer::Filter(uint32_t mask, int32_t tol2, CVMemBuffer* scratch) {
  for (int i = m_arrSets.GetSize() - 1; i >= 0; --i)
    if (m_arrSets[i]) m_arrSets[i]->Filter(mask, tol2, scratch);
  return 1;
}

int CKVDBGeoLayer::SortLabels() {
  if (m_nType != kVGeoPointLable) return 1;
  for (int i = m_arrSets.GetSize() - 1; i >= 0; --i)
    if (m_arrSets[i]) m_arrSets[i]->SortLabels();
  return 1;
}

// Each added set is allocated by itself, so pointers to earlier sets stay valid as the layer
// grows. The new set still has type -1, which the caller must replace.
CKVDBGeoObjSet* CKVDBGeoLayer::MakeAddedSet() {
  CKVDBGeoObjSet* set = VNEW(CKVDBGeoObjSet);
  if (!set) return nullptr;
  m_arrAddedSets.Add(set);
  m_arrSets.Add(set);
  return set;
}

// A set made here is not counted in m_nSetCount; GetData answers the list's own size.
CKVDBGeoObjSet* CKVDBGeoLayer::FindOrMakeSet(int type, uint32_t style) {
  for (int i = 0; i < m_arrSets.GetSize(); ++i) {
    CKVDBGeoObjSet* s = m_arrSets[i];
    if (s && s->m_nType == type && s->m_nStyle == style) return s;
  }
  CKVDBGeoObjSet* set = MakeAddedSet();
  if (set) {
    set->SetType(type);
    set->m_nStyle = style;
  }
  return set;
}

int CKVDBGeoLayer::AddLabel(int type, uint32_t style, CKVDBGeoObj* object) {
  if (!object) return 0;
  CKVDBGeoObjSet* set = FindOrMakeSet(type, style);
  return set ? set->AddObject(object) : 0;
}

int CKVDBGeoLayer::AddObjectCopy(int type, uint32_t style, const CKVDBGeoObj* object) {
  if (!object) return 0;
  CKVDBGeoObjSet* set = FindOrMakeSet(type, style);
  return set ? set->AddObjectCopy(object) : 0;
}

int CKVDBGeoLayer::AddSetCopy(const CKVDBGeoObjSet* from) {
  if (!from) return 0;
  CKVDBGeoObjSet* set = MakeAddedSet();
  if (!set) return 0;
  *set = *from;
  ++m_nSetCount;
  return 1;
}

// The labels still belong to the other set, which must outlive their use here. They go to the
// first set whatever its style, and those filled by Read carry their own m_nStyle.
int CKVDBGeoLayer::MergePointLabels(const CKVDBGeoObjSet* from) {
  if (m_nType != kVGeoPointLable || !from) return 0;
  if (m_arrSets.GetSize() == 0) {
    CKVDBGeoObjSet* set = MakeAddedSet();
    if (!set) return 0;
    set->SetType(kVGeoPointLable);
    ++m_nSetCount;
  }
  CKVDBGeoObjSet* first = m_arrSets[0];
  if (!first) return 0;
  for (int i = 0; i < from->m_arrObjects.GetSize(); ++i) first->AddObject(from->m_arrObjects[i]);
  return 1;
}

}  // namespace _kestu_framework
