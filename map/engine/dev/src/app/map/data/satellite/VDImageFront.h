// What the satellite and heat-map query fronts share: the view's units
// (cut to the view's quadrangle, nearest the view's centre first, at most
// 500), the request of those not held, held coarser substitutes (at most
// 20, coarsest first) and the entity set of given units. An answer keeps
// alive every entity it lists until the next call on the front. One front
// per data thread.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "map/engine/dev/inc/vi/vos/VTempl.h"
#include "map/engine/dev/src/app/map/data/VDBEntiy.h"

namespace _kestu_framework {

using _kestu_vi::CVString;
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
  // Checks the arguments, resets the front and the data set, keeps holder
  // and buffer and initialises the data set.
  template <class Set>
  int InitFront(Set& set, const CVString& cfgRoot, const CVString& vmpRoot, const CVString& tmpRoot,
                const CVString& tmpPast, CKVDCConfig* holder, _kestu_vi::CVMemBuffer* buffer, int reserved,
                int capacity, int storeEntries, int storeLimit, int storeMax) {
    if (cfgRoot.IsEmpty() || vmpRoot.IsEmpty() || tmpRoot.IsEmpty() || !holder || !buffer || reserved < 0 ||
        capacity < 0)
      return 0;
    ResetFront();
    set.Clear();
    m_pConfig = holder;
    m_pBuffer = buffer;
    return set.Init(tmpRoot, tmpPast, holder, buffer, capacity, storeEntries, storeLimit, storeMax);
  }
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

using VDEnumUnits = std::function<int(int, const _kestu_vi::CVRect*, _kestu_vi::CVArray<CKVDBID>&, int)>;
// The units of the level that cover rect and meet the quadrangle, nearest
// the rectangle's centre first, at most max (out emptied first); 0 when none.
int VDViewUnits(const VDEnumUnits& enumerate, int level, const _kestu_vi::CVRect& rect, const _kestu_vi::_VPoint* quad,
                _kestu_vi::CVArray<CKVDBID>& out, int max);

// The entity of one decoded image: one image layer (type 9) with one image
// object (style 0) taking the pixels (from CVMem), then `lineLayers` empty
// layers of type 4. Null when the pixels are not taken.
std::shared_ptr<CKVDBEntiy> VDImageEntity(const CKVDBID& id, unsigned char* pixels, uint32_t bytes, int width,
                                          int height, int depth, int lineLayers);

}  // namespace _kestu_framework
