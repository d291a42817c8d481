// The version record: installed (local) and offered (server) versions of
// the map data, the configuration files, the styles and the resource pack.
// The local half lives in "DVVersion.cfg" of the configuration folder.
#pragma once

#include <cstdint>

#include "map/engine/dev/inc/vi/vos/VString.h"
#include "map/engine/dev/inc/vi/vos/VTempl.h"
#include "map/engine/dev/src/app/map/data/config/VDBMission.h"
#include "map/engine/dev/src/app/map/data/config/VDCUserdat.h"

namespace _kestu_framework {

struct CKVDCVersionHalf {
  int32_t d = 0, note = 0, c = 0, h = 0, maps = 0, itss = 0, doms = 0, v_rsc = 0, date = 0;
};

class CKVDCVersion {
 public:
  // Missing file: writes the zeros and answers 1. Damaged (0 or 1 byte):
  // deleted, 0. Text that does not parse: all zeros, 1.
  int Load(const CVString& configFolder);
  int Save();
  void Clear();
  int BuildMission(CKVDBMission& out, const CVString& cityIds, const CVString& cityVersions);
  // 0 and the server half (and the extend list, when the answer has one)
  // replaced; -1 and nothing changed on any failure.
  int ParseServerAnswer(const char* bytes, int length, CVArray<CKVDCUserdatElement, CKVDCUserdatElement&>& extend);
  // The text written to "DVVersion.cfg" (without its zero byte).
  CVString ToJson() const;

  CVString m_strFolder;
  CKVDCVersionHalf m_local;
  CKVDCVersionHalf m_server;
};

}  // namespace _kestu_framework
