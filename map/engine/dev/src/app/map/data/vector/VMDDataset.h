// The vector map data set: decoded units from its memory cache, then the
// offline city files, then the temporary store; units found in a file or
// the store enter the cache under the lookup identity (index depth 4, the
// table row and the four blocks), which units of one row share whatever
// their level. Missing units go to the store's requests. Answers are
// shared: an entity stays alive for its holder after eviction or command
// 302. Calls come from the data thread, commands from the main thread.
#pragma once

#include <memory>
#include <mutex>

#include "map/engine/dev/src/app/map/data/vector/VMDCache.h"
#include "map/engine/dev/src/app/map/data/vector/VMDDataTMP.h"
#include "map/engine/dev/src/app/map/data/vector/VMDFrame.h"

namespace _kestu_framework {

// The offline city files of the downloaded-city list, read through one
// reader. Lookups only try the list's and the reader's locks, so that a
// query never waits for a package operation.
class CKVMDDataVMP {
 public:
  CKVMDDataVMP() { m_frame.m_bEnabled = 1; }
  int Init(const CVString& packageFolder, const CVString& importFolder, CKVDCConfig* config,
           _kestu_vi::CVMemBuffer* sharedBuf, int readerCapacity);
  void Release();
  int HasOfflineUnit(int level, const _kestu_vi::CVRect& rect, int flag);
  std::shared_ptr<CKVDBEntiy> ReadOfflineUnit(int level, const _kestu_vi::CVRect& rect, int flag);
  // 100 (in: key text, null the empty key; out: CKVDCRecordList) matching
  // directory records, 101 (out: CKVDCRecordList) hot cities, 108 (in:
  // int32 id; out: CKVDCDirectoryRecord) one record, 200 (out: CVArray of
  // CKVDCUserdatRecord) the downloaded cities, 201 (in: id; out:
  // CKVDCUserdatRecord) one of them: copies made under the list's lock
  // into the caller's objects. Other codes 0.
  int Command(int code, void* in, void* out);

 private:
  template <class T, class F>
  T Lookup(int level, const _kestu_vi::CVRect& rect, int flag, F each);

  std::mutex m_readerLock;
  CKVMDFrame m_frame;
  CKVDCConfig* m_pConfig = nullptr;
  CVString m_strImportFolder;
};

class CKVMDDataset {
 public:
  CKVMDDataset();
  virtual ~CKVMDDataset();
  CKVMDDataset(const CKVMDDataset&) = delete;
  CKVMDDataset& operator=(const CKVMDDataset&) = delete;

  int Init(const CVString& configFolder, const CVString& packageFolder, const CVString& tmpFolder,
           const CVString& pastTmpFolder, const CVString& importFolder, CKVDCConfig* config,
           _kestu_vi::CVMemBuffer* sharedBuf, int readerCapacity, int memoryCapacity, int storeMemoryLimit,
           int storeEntryLimit, int storeSizeLimit);
  void Release();
  int Command(int code, void* in, void* out);
  int RequestUnits(CKVDBID** units, int count, int kind);
  // memoryOnly: a cache miss answers 0.
  int IsUnitReady(CKVDBID* id, int kind, int memoryOnly);
  std::shared_ptr<CKVDBEntiy> GetUnit(const CKVDBID* id, int kind = 1);
  std::shared_ptr<CKVDBEntiy> FindCached(const CKVDBID* id);
  static int CompareUnitDistance(const CKVDBID* a, const CKVDBID* b, void* point);
  static CKVDBID LookupKey(const CKVDBID& id);

  CKVMDCache m_cache;
  CKVMDDataVMP m_vmp;
  CKVMDDataTMP m_tmp;
};

}  // namespace _kestu_framework
