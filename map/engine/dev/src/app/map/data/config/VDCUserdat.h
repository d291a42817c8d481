// The downloaded-city list ("DVUserdat.cfg" in the package folder, rebuilt
// from the package files when missing or damaged) and the Wi-Fi list
// ("DVWifilog.cfg"). Callers hold the downloaded-city list's lock.
#pragma once

#include <cstdint>

#include "map/engine/dev/inc/vi/vos/VJson.h"
#include "map/engine/dev/inc/vi/vos/VMutex.h"
#include "map/engine/dev/inc/vi/vos/VString.h"
#include "map/engine/dev/inc/vi/vos/VTempl.h"
#include "map/engine/dev/src/app/map/geom/VPointRect.h"
#include "map/engine/dev/src/app/map/data/config/VDBMission.h"

namespace _kestu_framework {

using _kestu_vi::CVRect;

// One half (local or server) of a downloaded-city record.
struct CKVDCUserdatElement {
  CKVDCUserdatElement() { Clear(); }
  void Clear();
  // Reads the keys with the prefix ("l" or "s"); 0 when one is missing.
  int ReadJson(const VJsonItem* object, char prefix);
  CVString ToJson(char prefix, bool strings) const;

  int32_t i, l, x, y, v, s, r, u, d;
  CVString n, p, h;
};

class CKVDCUserdatRecord {
 public:
  enum { kFormat = 1000 };
  int ReadJson(const VJsonItem* object);
  // The record's one-line text (format 1000).
  CVString WriteJson() const;
  int BuildMission(CKVDBMission& out, int format, int flag) const;
  int AppendMission(CVArray<CKVDBMission, CKVDBMission&>& missions) const;
  // Deletes p.dat_seg, p.dat_svc and p.dat; 0 for an empty folder or p.
  int RemoveFiles(const CVString& folder, int format, int mode) const;
  int RefreshState();

  CKVDCUserdatElement m_local;
  CKVDCUserdatElement m_server;
  CVRect m_rcBound;
  int32_t m_nFormat = kFormat;

 private:
  int MakeMission(CKVDBMission& out) const;
};

class CKVDCUserdat {
 public:
  CKVDCUserdat();
  int Load(const CVString& packageFolder, const CVString& configFolder);
  int Rebuild(const CVString& configFolder);
  int Save();
  // Names of the packages of the view: below level 11 the one of id 1,
  // else every other overlapping package (flag 1 and format 1000).
  int QueryPackages(uint32_t level, const CVRect* rect, int flag, CVArray<CVString, CVString&>& out) const;
  int PauseActive();
  int GetIdLists(CVString& ids, CVString& versions) const;
  CKVDCUserdatRecord* FindById(int32_t id);
  CKVDCUserdatRecord* FindByName(const CVString& p);
  int Remove(int32_t id, int deleteFiles);
  int RemoveAll();
  // Bytes of all packages (partial ones by their progress), at most
  // 0x7fffffff.
  int GetTotalBytes() const;

  _kestu_vi::CVMutex m_mutex;
  CVString m_strFolder;
  CVArray<CKVDCUserdatRecord, CKVDCUserdatRecord&> m_arrRecords;
};

struct CKVDCWifilogRecord {
  int32_t i = 0;
};

class CKVDCWifilog {
 public:
  int Load(const CVString& folder);
  int Save();
  int ClearAndSave();

  CVString m_strFolder;
  CVArray<CKVDCWifilogRecord, CKVDCWifilogRecord&> m_arrRecords;
};

// A JSON number as a signed 32-bit value, numbers written as unsigned
// 32-bit decimals included (two's complement).
bool JsonInt32(const VJsonItem* object, const char* key, int32_t& out);

}  // namespace _kestu_framework
