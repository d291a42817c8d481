// What the satellite and heat-map unit stores share: the batch record of
// one request and the base of both stores (the temporary store on disk, the
// batched requests of up to 30 tile keys chained until a batch of up to
// 500 units is complete, and the HTTP events of those requests).
//
// Answer: i32 H (where the unit bytes begin), a header of the kind, i32 N
// (units, at most as many as asked for), then N entries {i32 offset from H
// (negative: no bytes), i32 length (0: no image, negative: nothing)}. Every
// unit's bytes must lie within the bytes received; positions are kept as
// offsets (the answer buffer grows) and computed in 64 bits.
//
// Threads: Request and the loads on the data thread, Update on the socket
// thread, commands on the main thread. m_mutexData (request id, state,
// batch, answer) is taken before m_mutexStore (every store call).
#pragma once

#include <cstdint>
#include <vector>

#include "map/engine/dev/inc/vi/vos/VMutex.h"
#include "map/engine/dev/inc/vi/vos/VString.h"
#include "map/engine/dev/src/app/map/data/VDBID.h"
#include "map/engine/dev/src/app/map/data/answer/VDAnswer.h"
#include "map/engine/dev/src/app/map/data/vector/VMDCache.h"
#include "map/engine/dev/src/vi/com/http/VHttpClient.h"

namespace _kestu_vi {
class CVMemBuffer;
}

namespace _kestu_framework {

using _kestu_vi::CVString;
class CKVDCConfig;
class IVDataStorageInterface;
class IVHttpClientPoolInterface;

class CUnitBatchRecord {
 public:
  enum { kMaxUnits = 500 };
  // headerSize 8 (H, N) or 16 (H, version, lifetime, N).
  explicit CUnitBatchRecord(int headerSize = 8) : m_nHeaderSize(headerSize) {}

  void Reset();
  // Reads the header, the table and the complete leading units of the
  // bytes received so far.
  void Parse(const unsigned char* bytes, int64_t length);
  bool HasNewUnits() const { return m_nRequested >= 1 && m_nUnitCount >= 1 && m_nCompleted > m_nDelivered; }
  bool IsRequested(const CKVDBID* id) const;
  bool IsCompleted(const CKVDBID* id) const;

  std::vector<CKVDBID> m_arrIDs;
  int m_nRequested = 0;
  int m_nUnitCount = 0;
  int m_nCompleted = 0;
  int m_nDelivered = 0;
  int64_t m_nUnitStart[kMaxUnits] = {};  // -1: no bytes
  int32_t m_nUnitLength[kMaxUnits] = {};
  uint32_t m_nVersion = 0;
  uint32_t m_nLifetime = 0;
  int m_nHeaderSize;
};

class CKVDImageDataTMP : public _kestu_vi::CVHttpEventObserver {
 public:
  // storePrefix "DMTemp": the store "DMTempdat", the former files
  // "DMTempidx.tmp" and "DMTempdat.tmp". sendState: the state of a unit request.
  CKVDImageDataTMP(const char* storePrefix, int requestType, int headerSize, int sendState);
  ~CKVDImageDataTMP() override;
  CKVDImageDataTMP(const CKVDImageDataTMP&) = delete;
  CKVDImageDataTMP& operator=(const CKVDImageDataTMP&) = delete;

  int Init(const CVString& tmpRoot, const CVString& tmpPast, CKVDCConfig* holder, _kestu_vi::CVMemBuffer* buffer,
           CKVMDCache* cache, int storeEntries, int storeLimit, int storeMax);
  // Forgets the borrowed pointers.
  void Reset();
  // Asks for the units of the list (farthest first) not yet awaited; 1 when sent.
  int Request(CKVDBID** ids, int count);
  int IsStored(const CVString& key);
  int StoreSize();
  // The unit store closed (pending rows committed) or opened again as it
  // was; 1 on success.
  int CloseStore();
  int ReopenStore();
  // Requested count 0, the store and the cache emptied, the former
  // folder's files of the store deleted; 1.
  int Clear();
  // Commit with a wait of at most 2000 ms for the store lock.
  int Commit();

  int Update(_kestu_vi::CVHttpClient* client, int event, void* data, unsigned int length,
             _kestu_vi::tagHttpRequestInfo* info) override;

  // For tests: the current request id and state.
  unsigned RequestId();
  int State();

 protected:
  // The request of the keys at the level; 0 when it cannot be built.
  virtual int BuildUrl(int level, const CVString& keys, CVString& url) = 0;
  // Under m_mutexData: whether a new batch may go out now (else it waits).
  virtual bool MaySend() { return true; }
  // Under m_mutexData with the answer so far.
  virtual void OnAnswer(bool complete) = 0;
  // Under m_mutexData: a server that refused ranges.
  virtual void OnNoRanges(_kestu_vi::CVHttpClient* client, const VDAnswerEvent& e);
  virtual void PrepareClient(_kestu_vi::CVHttpClient* client);
  virtual void BeforeSend(_kestu_vi::CVHttpClient*) {}

  // Ends the HTTP events of this object: called first by the destructors
  // of the kinds, so that no event reaches a half-destroyed object.
  void DetachClient();
  // Under m_mutexData: the units from the completed count on, asked again.
  int RequestRest();
  // Under m_mutexData: batch of the list, sent with a new request id.
  int SendBatch(std::vector<CKVDBID>& list, const CVString& url);
  // Keys of at most 30 IDs of the list, "," between them.
  static CVString JoinKeys(const std::vector<CKVDBID>& list);

  // Store calls, each under m_mutexStore.
  int StorePut(const CVString& key, const unsigned char* bytes, int length);
  int StoreGet(const CVString& key, void** bytes, int* length);
  void StoreRemove(const CVString& key);
  int StoreClear();

  const char* m_szStorePrefix;
  int m_nSendState;
  int m_nRequestType;
  CVString m_strTmpPath;
  CVString m_strPastTmpPath;
  CKVDCConfig* m_pConfig = nullptr;
  _kestu_vi::CVMemBuffer* m_pSharedBuf = nullptr;
  CKVMDCache* m_pCache = nullptr;

  _kestu_vi::CVMutex m_mutexData;
  _kestu_vi::CVHttpClient* m_pHttpClient = nullptr;
  IVHttpClientPoolInterface* m_pHttpClientPool = nullptr;
  unsigned m_nRequestId = 0;
  int m_nState = -1;
  int m_bRepeated = 0;
  int m_bRedirected = 0;
  std::vector<unsigned char> m_bufResponse;
  CUnitBatchRecord m_batch;

  _kestu_vi::CVMutex m_mutexStore;
  IVDataStorageInterface* m_pStore = nullptr;
};

// What the image data sets share: the store, the memory cache of decoded
// units (shared entities, locked) and the availability of a unit.
template <class TMP>
class CKVDImageDataset {
 public:
  int Init(const CVString& tmpRoot, const CVString& tmpPast, CKVDCConfig* holder, _kestu_vi::CVMemBuffer* buffer,
           int capacity, int storeEntries, int storeLimit, int storeMax) {
    Clear();
    m_cache.Init(capacity);
    return m_tmp.Init(tmpRoot, tmpPast, holder, buffer, &m_cache, storeEntries, storeLimit, storeMax);
  }
  void Clear() {
    m_tmp.Reset();
    m_cache.Clear();
  }
  int Request(CKVDBID** ids, int count) { return m_tmp.Request(ids, count); }
  int IsAvailable(const CKVDBID* id) { return id && (m_cache.Find(*id) || m_tmp.IsStoredUnit(*id)) ? 1 : 0; }

  TMP m_tmp;
  CKVMDCache m_cache;
};

// A key/value store of the SQLite engine, or null when the component is not
// registered.
IVDataStorageInterface* VDMakeSqliteStore();

// A store value fetched into an engine buffer, freed with it.
struct CKVDStoredValue {
  void* bytes = nullptr;
  int length = 0;
  CKVDStoredValue() = default;
  CKVDStoredValue(const CKVDStoredValue&) = delete;
  CKVDStoredValue& operator=(const CKVDStoredValue&) = delete;
  ~CKVDStoredValue();
  const unsigned char* data() const { return static_cast<const unsigned char*>(bytes); }
};

}  // namespace _kestu_framework
