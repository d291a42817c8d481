// The city directory ("DVDirectory.cfg": the tree of places with offline
// packages) and the hot-city list ("DVHotcity.cfg"), both in the
// configuration folder and replaced only by server copies.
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

// One place; copies are deep, the children owned.
class CKVDCDirectoryRecord {
 public:
  CKVDCDirectoryRecord() { Clear(); }
  CKVDCDirectoryRecord(const CKVDCDirectoryRecord& other) { *this = other; }
  CKVDCDirectoryRecord& operator=(const CKVDCDirectoryRecord& other);
  ~CKVDCDirectoryRecord();

  void Clear();
  // 0 when a required key is missing or mistyped (the caller drops the
  // record); bad children are dropped without their parent.
  int ReadJson(const VJsonItem* object);
  CKVDCDirectoryRecord* FindById(int32_t id);
  int MatchName(const CVString& key, CVArray<CKVDCDirectoryRecord, CKVDCDirectoryRecord&>* result) const;
  int QueryCities(uint32_t kind, uint16_t level, const CVRect& rect, CVArray<CKVDCDirectoryRecord*, CKVDCDirectoryRecord*>& out);
  int CollectLeaves(CVArray<CKVDCDirectoryRecord*, CKVDCDirectoryRecord*>* out);

  int32_t m_nId, m_nLevel, m_nX, m_nY, m_nVersion, m_nVbak, m_nVlab, m_nSize;
  CVString m_strName, m_strPinyin, m_strHead;
  int32_t m_nLeft, m_nTop, m_nRight, m_nBottom;
  int32_t m_nTraffic, m_nSatellite, m_nClass;
  CVArray<CKVDCDirectoryRecord*, CKVDCDirectoryRecord*> m_arrChildren;

 private:
  void FreeChildren();
};

using CKVDCRecordList = CVArray<CKVDCDirectoryRecord, CKVDCDirectoryRecord&>;
using CKVDCRecordPtrList = CVArray<CKVDCDirectoryRecord*, CKVDCDirectoryRecord*>;

// Loads a directory file into the versions and records; 1 for a missing
// file, 0 for a damaged or malformed one.
int LoadDirectoryFile(const CVString& path, int32_t& fver, int32_t& dver, CKVDCRecordList& records);
// Checks a server copy (fver 1) and installs it; 1 when installed or when
// there is none.
int UpdateDirectoryFile(const CVString& folder, const char* name);

// The directory; every operation but BuildMission holds its lock.
class CKVDCDirectory {
 public:
  CKVDCDirectory();
  int Load(const CVString& folder);
  void Clear();
  int BuildMission(CKVDBMission& out);
  CKVDCDirectoryRecord* FindCity(int32_t id);
  // The address of the result list (copies): the top-level records for an
  // empty key, else every record whose name or head characters contain the
  // lower-cased key or whose pinyin begins with it.
  CKVDCRecordList* SearchByName(const CVString& key);
  int QueryCities(uint32_t kind, uint16_t level, const CVRect* rect, CKVDCRecordPtrList& out);
  int HasTraffic(uint16_t level, const CVRect& rect);
  int HasSatellite(uint16_t level, const CVRect& rect);
  int UpdateFromServer();

  int32_t m_nFver = 0;
  int32_t m_nDver = 0;
  CVString m_strFolder;
  CKVDCRecordList m_arrRecords;
  CVString m_strLastKey;
  CKVDCRecordList m_arrResult;
  _kestu_vi::CVMutex m_mutex;
};

class CKVDCHotcity {
 public:
  CKVDCHotcity();
  int Load(const CVString& folder);
  void Clear();
  int BuildMission(CKVDBMission& out);
  CKVDCRecordList* GetCities();
  int UpdateFromServer();

  int32_t m_nFver = 0;
  int32_t m_nDver = 0;
  CVString m_strFolder;
  CKVDCRecordList m_arrRecords;
  _kestu_vi::CVMutex m_mutex;
};

}  // namespace _kestu_framework
