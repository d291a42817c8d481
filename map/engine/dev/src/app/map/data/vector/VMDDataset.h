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
#include "map/engine/dev/src/app/map/data/vector/VMDDataVMP.h"
#include "map/engine/dev/src/app/map/data/vector/VMDFrame.h"

namespace _kestu_framework {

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
