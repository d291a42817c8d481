// Entities (one decoded map data unit: its identity and its layers) and
// entity sets (the answer of a data query: the entities of one level).
//
// Unit format (little-endian, unaligned): u8 layer count L; L layer headers
// {i16 set count, i8 type}; one set table entry {u32 style, u32 offset of
// the set block from the unit start} per set, layer by layer; the set
// blocks, back to back in table order, the last one ending at the unit's
// end. An entity in a cache is shared read-only; changes are made on copies.
// Decoding keeps no shared state. Not thread-safe per object.
#pragma once

#include <cstdint>

#include "map/engine/dev/inc/vi/vos/VTempl.h"
#include "map/engine/dev/src/app/map/data/VDBGeoSet.h"
#include "map/engine/dev/src/app/map/data/VDBID.h"

namespace _kestu_framework {

// Format version of units (what point labels need).
constexpr int kVUnitFormatVersion = 1000;

class CKVDBEntiy : public CKVDBBase {
 public:
  CKVDBEntiy();
  CKVDBEntiy(const CKVDBEntiy&) = delete;
  CKVDBEntiy& operator=(const CKVDBEntiy&) = delete;
  ~CKVDBEntiy() override { Clear(); }

  // Decodes a unit: answers the length, or 0 with no layers (identity kept)
  // for a refused layer type, a set table or set block past the end, set
  // offsets out of order, or a set whose records do not fill its block.
  // Line-label pieces are resolved after their set; a label whose pieces do
  // not resolve stays without pieces.
  uint32_t Read(const unsigned char* buffer, uint32_t length, int version);
  int SetID(const CKVDBID& id) {
    m_id = id;
    return 1;
  }
  CKVDBID* GetID() { return &m_id; }
  // Layers destroyed, the empty mark 0; the identity stays.
  void Clear();
  // Appends a deep copy of the layer; 0 for null.
  int AddLayerCopy(const CKVDBGeoLayer* layer);
  // Appends the non-null layers of types 4, 7, 8, 9, 12 and 14; answers the
  // array's size.
  int GetGeoLayers(_kestu_vi::CVArray<CKVDBGeoLayer*>& out) const;
  // The same for types 4 and 12.
  int GetLineLayers(_kestu_vi::CVArray<CKVDBGeoLayer*>& out) const;
  // The first layer of a label type (3, 5, 6, 10, 13): 1 and the layer, or 0.
  int FindLayer(int type, CKVDBGeoLayer** layer) const;
  // The sets of that layer: their number and address, or 0.
  int GetLabelLayer(int type, CKVDBGeoObjSet*** sets) const;
  _kestu_vi::CVArray<CKVDBGeoLayer*>* GetLayers() { return &m_arrLayers; }
  int GetLayerCount() const { return m_arrLayers.GetSize(); }
  // Keeps the objects visible at the identity's level (falling back to the
  // level-19 bit at levels 20 and up when no object has the level's bit) and
  // thins them for the level. 0 for a null scratch buffer.
  int Filter(_kestu_vi::CVMemBuffer* scratch);
  int SortLabels();

  uint32_t m_nEmptyMark = 0;  // 1 for a unit answered without data
  CKVDBID m_id;
  _kestu_vi::CVArray<CKVDBGeoLayer*> m_arrLayers;
  CKVDBGeoLayer* m_pLayerBlock = nullptr;
  _kestu_vi::CVArray<CKVDBGeoLayer*> m_arrAddedLayers;

 private:
  int Decode(const unsigned char* buffer, uint32_t length, int version);
};

class CKVDBEntiySet {
 public:
  CKVDBEntiySet();
  CKVDBEntiySet(const CKVDBEntiySet&) = delete;
  CKVDBEntiySet& operator=(const CKVDBEntiySet&) = delete;
  virtual ~CKVDBEntiySet() { Clear(); }

  void Clear();
  // Lists the entity (not owned) when its bound is not empty, widening the
  // set's bound; 0 otherwise or for null.
  int AddEntity(CKVDBEntiy* entity);
  // 0 for an empty rectangle; else the bound grows to hold it.
  int UnionBound(const _kestu_vi::CVRect& rect);
  bool HasBound() const { return !m_rcBound.IsEmpty(); }
  int SetLevel(int level) {
    m_nLevel = static_cast<uint16_t>(level);
    return 1;
  }
  uint16_t GetLevel() const { return m_nLevel; }
  _kestu_vi::CVArray<CKVDBEntiy*>* GetData() { return &m_arrEntities; }

  uint16_t m_nLevel = 0;
  _kestu_vi::CVRect m_rcBound;
  _kestu_vi::CVArray<CKVDBEntiy*> m_arrEntities;
  CKVDBEntiy* m_pEntityBlock = nullptr;               // engine array, owned
  _kestu_vi::CVArray<CKVDBEntiy*> m_arrAddedEntities;  // engine arrays, owned
};

}  // namespace _kestu_framework
