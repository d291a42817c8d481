// The vector query front: the units that cover a view (with a margin of
// one unit towards the movement), requests for those held nowhere, held
// coarser substitutes while units load, the entity set of given units and
// the merged point and joined line labels of a view. Answers stay valid
// until the next call on the front, which keeps alive every unit they
// point into. One front per data thread; commands may come from the main
// thread (the data set locks its own parts).
#pragma once

#include <memory>
#include <vector>

#include "map/engine/dev/inc/vi/vos/VTempl.h"
#include "map/engine/dev/src/app/map/data/VDBEntiy.h"
#include "map/engine/dev/src/app/map/data/VDTLableJoiner.h"
#include "map/engine/dev/src/app/map/data/vector/VMDDataset.h"

namespace _kestu_framework {

class VectorQueryFront {
 public:
  enum { kMaxUnits = 500, kMaxSubstitutes = 20 };

  VectorQueryFront() = default;
  VectorQueryFront(const VectorQueryFront&) = delete;
  VectorQueryFront& operator=(const VectorQueryFront&) = delete;

  int Init(const CVString& cfgRoot, const CVString& vmpRoot, const CVString& tmpRoot, const CVString& tmpPast,
           const CVString& importRoot, CKVDCConfig* holder, _kestu_vi::CVMemBuffer* buffer, int offlineCacheSize,
           int memoryCacheSize, int storeEntries, int storeLimit, int storeMax);
  int Command(int code, void* in, void* out) { return m_dataset.Command(code, in, out); }
  // The units of the view, nearest first to the reference point; with
  // request, those held nowhere are asked for.
  int Query(int level, const _kestu_vi::_VPoint* quad, _kestu_vi::CVArray<CKVDBID>& outIDs, int request, uint32_t margins,
            _kestu_vi::CVRect* outRect);
  int QueryAndLoad(int level, const _kestu_vi::_VPoint* quad, _kestu_vi::CVArray<CKVDBID>& outIDs);
  // Held coarser units for the wanted ones, coarsest first.
  int QueryUnitIDs(int level, const _kestu_vi::_VPoint* quad, const _kestu_vi::CVArray<CKVDBID>& wanted,
                   _kestu_vi::CVArray<CKVDBID>& outIDs);
  // kind 1: the drawn layers; kind 257: only lines (over images).
  int QueryByIDs(const CKVDBID* ids, int count, CKVDBEntiySet** out, int kind = 1);
  // subKind 0 both, 1 point labels, 16 joined line labels; null for others.
  CKVDBEntiySet* QueryLabels(int level, const _kestu_vi::_VPoint* quad, int subKind);

  CKVMDDataset& Dataset() { return m_dataset; }
  // The reference point of the last Query.
  _kestu_vi::CVPoint m_ptReference;

 private:
  void ClearAnswers();

  CKVDCConfig* m_pConfig = nullptr;
  uint16_t m_nLastLevel = 0;
  _kestu_vi::CVRect m_rcLast;
  _kestu_vi::CVArray<CKVDBID> m_arrLast;
  CKVDBEntiySet m_set;
  CKVDBEntiy m_entityA;
  CKVDBEntiy m_entityB;
  CKVDTLableJoiner m_joiner;
  _kestu_vi::CVMemBuffer* m_pBuffer = nullptr;
  // The units the current answer points into.
  std::vector<std::shared_ptr<CKVDBEntiy>> m_held;
  CKVMDDataset m_dataset;
};

}  // namespace _kestu_framework
