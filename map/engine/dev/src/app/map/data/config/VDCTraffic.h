// The list of offline traffic packages, written to "offlinetraffic.cfg" in
// its folder (package folder + "traffic/") on every change and never read
// back: the list starts empty at every start. Callers serialise its use.
#pragma once

#include <cstdint>

#include "map/engine/dev/inc/vi/vos/VString.h"
#include "map/engine/dev/inc/vi/vos/VTempl.h"
#include "map/engine/dev/src/app/map/geom/VPointRect.h"

namespace _kestu_framework {

using _kestu_vi::CVArray;
using _kestu_vi::CVRect;
using _kestu_vi::CVString;

struct CKVDCTrafficRecord {
  CVString ToJson() const;

  int32_t id = 0;
  CVString name;
  CVRect bound;
  int32_t flag = 0;
  int32_t fv = 11;
  int32_t gv = 0;
  CVString md5;
};

class CKVDCTraffic {
 public:
  // The count before the call plus 1 when added and saved; unchanged when
  // the id is listed.
  int Add(const CKVDCTrafficRecord& record);
  int Save();
  int SetFlag(int32_t flag, int32_t id, int save);
  int SetMd5(const CVString& text, int32_t id, int save);
  CKVDCTrafficRecord* Find(int32_t id);
  int Remove(int32_t id);
  int RemoveAll();
  CVString GetMd5(int32_t id);
  // The id of the first listed city (other than 0) covering the tile, moved
  // to the front; 0 for levels 6 to 9; -1 when none or out of range.
  int32_t FindByTile(int level, int x, int y);

  CVString m_strFolder;
  CVArray<CKVDCTrafficRecord, CKVDCTrafficRecord&> m_arrRecords;
};

}  // namespace _kestu_framework
