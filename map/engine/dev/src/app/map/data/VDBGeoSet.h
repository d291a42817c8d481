// Object sets (objects of one type with one style id) and layers (the sets
// of one type) of an entity. Lists hold pointers they do not own; the
// blocks behind them are owned. Not thread-safe.
#pragma once

#include <cstdint>

#include "map/engine/dev/inc/vi/vos/VTempl.h"
#include "map/engine/dev/src/app/map/data/VDBGeoObj.h"

namespace _kestu_framework {

// Whether a class exists for the object type (3 to 13 but 11).
bool IsGeoObjType(int type);
// Whether units may hold objects of the type (3, 4, 5, 7, 8, 9, 12, 13).
bool IsUnitObjType(int type);

class CKVDBGeoObjSet : public CKVDBBase {
 public:
  CKVDBGeoObjSet();
  CKVDBGeoObjSet(const CKVDBGeoObjSet& o) : CKVDBGeoObjSet() { *this = o; }
  ~CKVDBGeoObjSet() override { Clear(); }
  // Deep copy of the listed objects; a null entry (or an object of another
  // type) in the other's list leaves this set empty (type and style kept).
  CKVDBGeoObjSet& operator=(const CKVDBGeoObjSet& o);

  // Destroys every object; type and style stay.
  void Clear();
  int SetType(int type);
  uint32_t GetStyle() const { return m_nStyle; }
  _kestu_vi::CVArray<CKVDBGeoObj*>* GetData() { return &m_arrObjects; }

  // Reads a set block {u16 n, n u16 record sizes, the records}: answers the
  // bytes consumed (2 for n = 0), 0 on failure (set cleared). Point labels
  // of priority 0xFF are read but not listed; for type 3 every object gets
  // the set's style.
  uint32_t Read(const unsigned char* block, uint32_t length, int version);
  // Appends the pointer (not owned); 0 for null.
  int AddObject(CKVDBGeoObj* object);
  // Appends an owned copy of the object (of the object's own type).
  int AddObjectCopy(const CKVDBGeoObj* object);
  // Last to first: entries whose level mask lacks the mask become null, the
  // others (images excepted) are thinned when tolerance2 is at least 1.
  int Filter(uint32_t mask, int32_t tolerance2, _kestu_vi::CVMemBuffer* scratch);
  // Type 3 only: nulls removed, point labels ordered by rank, highest first
  // (not stable).
  int SortLabels();

  int32_t m_nType = -1;
  uint32_t m_nStyle = 0;
  _kestu_vi::CVArray<CKVDBGeoObj*> m_arrObjects;
  CKVDBGeoObj* m_pObjectBlock = nullptr;                   // engine array of m_nType objects
  _kestu_vi::CVArray<CKVDBGeoObj*> m_arrAddedObjects;      // engine arrays of one object each
};

class CKVDBGeoLayer : public CKVDBBase {
 public:
  CKVDBGeoLayer();
  CKVDBGeoLayer(const CKVDBGeoLayer& o) : CKVDBGeoLayer() { *this = o; }
  ~CKVDBGeoLayer() override { Clear(); }
  // Deep copy; a null entry in the other's list leaves this layer cleared.
  CKVDBGeoLayer& operator=(const CKVDBGeoLayer& o);

  // Type -1, no sets.
  void Clear();
  // Reads the 3-byte header {i16 set count, i8 type}: makes the sets (none
  // for a count below 1), each of the layer's type. Answers 3, or 0 (layer
  // cleared) for fewer than 3 bytes or a type units may not hold.
  uint32_t ReadHeader(const unsigned char* bytes, uint32_t length);
  // Number of listed sets; writes the address of the first set pointer when
  // there is one.
  int GetData(CKVDBGeoObjSet*** sets);
  _kestu_vi::CVArray<CKVDBGeoObjSet*>* GetSets() { return &m_arrSets; }
  int Filter(uint32_t mask, int32_t tolerance2, _kestu_vi::CVMemBuffer* scratch);
  int SortLabels();

  // Adds the object (by pointer) to the first set of that type and style,
  // making the set when there is none. 0 for null.
  int AddLabel(int type, uint32_t style, CKVDBGeoObj* object);
  // The same with an owned copy of the object.
  int AddObjectCopy(int type, uint32_t style, const CKVDBGeoObj* object);
  // Appends a deep copy of the set (counted in m_nSetCount).
  int AddSetCopy(const CKVDBGeoObjSet* set);
  // Type-3 layers only: adds every listed object of the set by pointer to
  // the first set (made when the layer has none).
  int MergePointLabels(const CKVDBGeoObjSet* set);

  int32_t m_nType = -1;
  int32_t m_nSetCount = 0;
  _kestu_vi::CVArray<CKVDBGeoObjSet*> m_arrSets;
  CKVDBGeoObjSet* m_pSetBlock = nullptr;
  _kestu_vi::CVArray<CKVDBGeoObjSet*> m_arrAddedSets;

 private:
  CKVDBGeoObjSet* FindOrMakeSet(int type, uint32_t style);
  CKVDBGeoObjSet* MakeAddedSet();
};

}  // namespace _kestu_framework
