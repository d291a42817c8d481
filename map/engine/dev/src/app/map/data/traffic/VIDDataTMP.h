// The traffic temporary store: unit records as the server sent them (with
// the receive time written at bytes 10 to 13) under "firstlevel_col_row",
// the newest record with a status part in a memory store (500 records) and
// the newest with a geometry part on disk ("ITTempdat"); offline packages
// are asked before the disk. It also builds the unit requests: real time
// ("?qt=vtra", 30 of up to 400 units named by "col_row_level,geometry,
// status" joined with "|") and history ("?qt=hisvtra", all named).
// Threads: StoreAnswer on the socket thread under the data set's lock,
// LoadUnit on the data thread, commands on their caller's; each store is
// used under its own lock, never both at once.
#pragma once

#include <memory>
#include <vector>

#include "map/engine/dev/inc/vi/vos/VMutex.h"
#include "map/engine/dev/src/app/map/data/VDBEntiy.h"
#include "map/engine/dev/src/app/map/data/config/VDBMission.h"
#include "map/engine/dev/src/app/map/data/traffic/VIDUnit.h"

namespace _kestu_vi {
class CVMemBuffer;
}

namespace _kestu_framework {

class CKVDCConfig;
class CKVMDCache;
class CKVIDDataVMP;
class IVDataStorageInterface;

class CKVIDDataTMP {
 public:
  CKVIDDataTMP();
  ~CKVIDDataTMP();
  CKVIDDataTMP(const CKVIDDataTMP&) = delete;
  CKVIDDataTMP& operator=(const CKVIDDataTMP&) = delete;

  int Init(const CVString& tmpPath, const CVString& pastPath, CKVDCConfig* holder, _kestu_vi::CVMemBuffer* buffer,
           CKVMDCache* cache, int memoryLimit, int entryLimit, int sizeLimit);
  void Reset();
  int SetVmp(CKVIDDataVMP* vmp);
  // 1 records written (65289 (21, 0) posted), 0 nothing new, -1 not usable.
  int StoreAnswer(const unsigned char* bytes, int64_t length);
  std::shared_ptr<CKVDBEntiy> LoadUnit(const CKVDBID* id);
  int MakeRequest(CKVDBID** ids, int count, std::vector<CKVDBID>& outList, CKVDBMission& out);
  int MakeRequestFromList(const CKVDBID* ids, int count, std::vector<CKVDBID>& outList, CKVDBMission& out);
  int MakeHistoryRequest(CKVDBID** ids, int count, int week, int hour, std::vector<CKVDBID>& outList,
                         CKVDBMission& out);
  // 400 disk store size, 401 clear, 405 commit.
  int Command(int code);
  // The unit store closed (pending rows committed) or opened again as it
  // was; 1 on success.
  int CloseStore();
  int ReopenStore();

  static CVString StoreKey(const CKVDBID& id);

  CKVIDUnitBatch m_batch;  // under the data set's lock

 private:
  int RealTimeRequest(const std::vector<const CKVDBID*>& ids, std::vector<CKVDBID>& outList, CKVDBMission& out);
  // Under the store's lock: the record (receive time written) in place of
  // the key's; or, with null bytes, the stored record stamped again.
  int Write(_kestu_vi::CVMutex& lock, IVDataStorageInterface* store, const CVString& key, const unsigned char* bytes,
            int64_t length, uint32_t now, bool* had);

  CVString m_strTmpPath;
  CVString m_strPastTmpPath;
  CKVDCConfig* m_pConfig = nullptr;
  CKVMDCache* m_pCache = nullptr;
  _kestu_vi::CVMemBuffer* m_pSharedBuf = nullptr;
  _kestu_vi::CVMutex m_mutexStatus;
  IVDataStorageInterface* m_pStatusStore = nullptr;
  _kestu_vi::CVMutex m_mutexStore;
  IVDataStorageInterface* m_pStore = nullptr;
  CKVIDDataVMP* m_pVmp = nullptr;
};

}  // namespace _kestu_framework
