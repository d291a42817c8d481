// What the satellite and heat-map query fronts share: the view's units
// (cut to the view's quadrangle, nearest the view's centre first, at most
// 500), the request of those not held, held coarser substitutes (at most
// 20, coarsest first) and the entity set of given units. An answer keeps
// alive every entity it lists until the next call on the front. One front
// per data thread.
#pragma once

#include <memory>
#include <vector>

#include "map/engine/dev/inc/vi/vos/VTempl.h"
#include "map/engine/dev/src/app/map/data/VDBEntiy.h"

namespace _kestu_framework {

class CKVDCConfig;

class CKVDImageFront {
 public:
  enum { kMaxUnits = 500, kMaxSubstitutes = 20 };
  virtual ~CKVDImageFront() = default;

  int Query(int level, const _kestu_vi::_VPoint* quad, _kestu_vi::CVArray<CKVDBID>& outIDs, int request);
  int QueryUnitIDs(int level, const _kestu_vi::_VPoint* quad, const _kestu_vi::CVArray<CKVDBID>& wanted,
                   _kestu_vi::CVArray<CKVDBID>& outIDs);
  int QueryByIDs(const CKVDBID* ids, int count, CKVDBEntiySet** out);

 protected:
  // The front's state emptied (holder and buffer forgotten).
  void ResetFront();
  virtual int Enum(int level, const _kestu_vi::CVRect* rect, _kestu_vi::CVArray<CKVDBID>& out, int rowOffset) = 0;
  virtual bool Covered(int, const _kestu_vi::CVRect&) { return true; }
  virtual bool IsAvailable(CKVDBID* id) = 0;
  virtual std::shared_ptr<CKVDBEntiy> Load(CKVDBID* id) = 0;
  // Asks for the units of the list that are not held.
  virtual void RequestMissing(_kestu_vi::CVArray<CKVDBID>& ids) = 0;

  CKVDCConfig* m_pConfig = nullptr;
  uint16_t m_nLastLevel = 0;
  _kestu_vi::CVRect m_rcLast;
  _kestu_vi::CVArray<CKVDBID> m_arrLast;
  CKVDBEntiySet m_set;
  _kestu_vi::CVMemBuffer* m_pBuffer = nullptr;
  std::vector<std::shared_ptr<CKVDBEntiy>> m_held;
};

// The entity of one decoded image: one image layer (type 9) with one image
// object (style 0) taking the pixels (from CVMem), then `lineLayers` empty
// layers of type 4. Null when the pixels are not taken.
std::shared_ptr<CKVDBEntiy> VDImageEntity(const CKVDBID& id, unsigned char* pixels, uint32_t bytes, int width,
                                          int height, int depth, int lineLayers);

}  // namespace _kestu_framework
