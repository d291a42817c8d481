// The vector temporary unit store ("DTTempdat.sdb" in the temporary-data
// folder, one packed record per unit under its row key) and its requests
// to the map servers: missing units are asked for in batches of up to 500,
// 30 keys per request, the answer is parsed while it streams in and every
// complete record is stored at once; 65289 (11, 1) tells the main thread.
//
// Answer: i32 count N (0..asked), N index entries {i32 size S, 4 unread
// bytes}, then the records back to back (S > 0: a record of S bytes to
// store; -1: the unit is empty; -2: the stored record is still current).
//
// Threads: IsUnitStored, ReadUnit and RequestUnits on the data thread,
// Update on the socket thread, Command on the main thread. m_mutexReq
// guards the request state and is taken before m_mutexStore, which guards
// every store call.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "map/engine/dev/inc/vi/vos/VMutex.h"
#include "map/engine/dev/inc/vi/vos/VString.h"
#include "map/engine/dev/src/app/map/data/VDBEntiy.h"
#include "map/engine/dev/src/app/map/data/VDBID.h"
#include "map/engine/dev/src/vi/com/http/VHttpClient.h"

namespace _kestu_vi {
class CVMemBuffer;
}

namespace _kestu_framework {

using _kestu_vi::CVString;
class CKVDCConfig;
class CKVMDCache;
class IVDataStorageInterface;
class IVHttpClientPoolInterface;

// Engine message of new data; wparam 11 with lparam 1: vector units stored.
constexpr unsigned kVMsgNewData = 65289;

class CKVMDUnitBatch {
 public:
  enum { kMaxUnits = 500 };
  void Reset();
  // Reads the count, the index and the complete records of the bytes so
  // far; answers length.
  int64_t Parse(const unsigned char* bytes, int64_t length);
  bool HasNewRecords() const;
  bool IsPending(const CKVDBID* id) const;
  bool IsReceived(const CKVDBID* id) const;

  std::vector<CKVDBID> m_arrIDs;
  int m_nExpected = 0;
  int m_nAnswerCount = 0;
  int m_nComplete = 0;
  int m_nHandled = 0;
  int64_t m_pRecord[kMaxUnits] = {};
  int32_t m_nRecordSize[kMaxUnits] = {};
};

class CKVMDDataTMP : public _kestu_vi::CVHttpEventObserver {
 public:
  CKVMDDataTMP();
  ~CKVMDDataTMP() override;
  CKVMDDataTMP(const CKVMDDataTMP&) = delete;
  CKVMDDataTMP& operator=(const CKVMDDataTMP&) = delete;

  int Init(const CVString& tmpPath, const CVString& pastTmpPath, CKVDCConfig* config,
           _kestu_vi::CVMemBuffer* sharedBuf, CKVMDCache* cache, int memoryLimit, int entryLimit, int sizeLimit);
  void Reset();
  // 1 for the one-byte empty marker or a sound record whose stamp is
  // current; a stale record leaves its stamp in id->m_nVersion.
  int IsUnitStored(CKVDBID* id);
  // The unit's entity (carrying id), or null; damaged records are removed.
  std::shared_ptr<CKVDBEntiy> ReadUnit(const CKVDBID& id);
  // 300 stamp check on/off (*int), 301 store size, 302 clear, 303 commit.
  int Command(int code, void* arg);
  // The unit store closed (pending rows committed) or opened again as it
  // was; 1 on success.
  int CloseStore();
  int ReopenStore();
  // Asks the servers for the units not yet awaited; 1 when sent.
  int RequestUnits(CKVDBID** units, int count);

  int Update(_kestu_vi::CVHttpClient* client, int event, void* data, unsigned int length,
             _kestu_vi::tagHttpRequestInfo* info) override;

  // Store key of a unit.
  static CVString StoreKey(const CKVDBID& id);

  int m_nState = 0;

 private:
  int OnUnitData(const unsigned char* bytes, unsigned length, unsigned serial, bool replace);
  void StoreReceivedUnits();
  int RequestRemaining();
  // Under m_mutexReq: a new batch of the list, sent.
  int SendBatch(std::vector<CKVDBID>& list);
  void RestartAnswer();
  uint32_t CurrentVersion() const;
  int StorePut(const CVString& key, const unsigned char* bytes, int length);

  CVString m_strTmpPath;
  CVString m_strPastTmpPath;
  CKVDCConfig* m_pConfig = nullptr;
  _kestu_vi::CVMemBuffer* m_pSharedBuf = nullptr;
  CKVMDCache* m_pCache = nullptr;
  std::atomic<int> m_bCheckStamp{1};

  _kestu_vi::CVMutex m_mutexReq;
  _kestu_vi::CVHttpClient* m_pHttpClient = nullptr;
  IVHttpClientPoolInterface* m_pHttpClientPool = nullptr;
  uint32_t m_nReqSerial = 0;
  int m_nReqKind = -1;
  int m_bRepeated = 0;
  int m_bRedirected = 0;
  std::vector<unsigned char> m_bufResponse;
  CKVMDUnitBatch m_batch;

  _kestu_vi::CVMutex m_mutexStore;
  IVDataStorageInterface* m_pStore = nullptr;
};

}  // namespace _kestu_framework
