// The heat-map city list ("DVHotMap.cfg", UTF-8 text as the server sent
// it) with the empty heat-map image, and the coverage test of a view.
#pragma once

#include <cstdint>

#include "map/engine/dev/inc/vi/vos/VBundle.h"
#include "map/engine/dev/inc/vi/vos/VJson.h"
#include "map/engine/dev/inc/vi/vos/VMutex.h"
#include "map/engine/dev/inc/vi/vos/VString.h"
#include "map/engine/dev/inc/vi/vos/VTempl.h"
#include "map/engine/dev/src/app/map/data/config/VDCStyle.h"

namespace _kestu_framework {

struct CKVDCHEMCfgRecord {
  CKVDCHEMCfgRecord() { Clear(); }
  void Clear();
  int ReadJson(const VJsonItem* object);
  int NameEquals(const CVString& name) const;

  int32_t i;
  CVString n;
  int32_t bl, bt, br, bb;
};

class CKVDCHotMap {
 public:
  CKVDCHotMap() { m_mutex.Create(); }
  // With text (length >= 1) parses it and writes exactly those bytes to the
  // file; otherwise reads the file of `folder`. 1 when the list was taken.
  int Load(const CVString& folder, const char* text, int length);
  // 1 when a city has the bundle's "code" or "name", or its bound overlaps
  // "left", "top", "right", "bottom" strictly.
  int Covers(const _kestu_vi::CVBundle& query);

  CVString m_strFolder;
  CKVDCImage m_image;
  int32_t m_nVersion = 0;
  CVArray<CKVDCHEMCfgRecord, CKVDCHEMCfgRecord&> m_arrRecords;
  _kestu_vi::CVMutex m_mutex;
};

}  // namespace _kestu_framework
