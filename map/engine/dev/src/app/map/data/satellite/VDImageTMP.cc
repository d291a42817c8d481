/*
 * Requests image units in batches over a pooled HTTP client and keeps the received bytes in a
 * store. Request picks the units and SendBatch sends them; Update collects the answer and calls
 * the derived OnAnswer, which may go on with RequestRest. m_nRequestId ties an answer to its
 * batch, and m_nRequested set to 0 gives a batch up. m_mutexData guards the batch and the buffer,
 * m_mutexStore the store. An answer takes the store mutex inside the data mutex, so code holding
 * the store mutex must not wait for the other.
 */
#include "map/engine/dev/src/app/map/data/satellite/VDImageTMP.h"

#include <algorithm>
#include <cstring>

#include "map/engine/dev/inc/vi/vos/VCom.h"
#include "map/engine/dev/inc/vi/vos/VFile.h"
#include "map/engine/dev/inc/vi/vos/VMem.h"
#include "map/engine/dev/src/app/map/data/storage/VDataStorage.h"
#include "map/engine/dev/src/app/map/data/vector/VMDCache.h"
#include "map/engine/dev/src/vi/com/http/VHttpClientPool.h"

namespace _kestu_framework {

using _kestu_vi::CVMutexLock;

namespace {
constexpr int kKeysPerUrl = 30;
}

// Null when the engine cannot be created; the store methods below therefore check m_pStore and
// report 0.
IVDataStorageInterface* VDMakeSqliteStore() {
  void* p = nullptr;
  if (_kestu_vi::CVComRegistry::CreateInstance(CVString(KESTU_DATASTORAGE_SQLITE_INSTANCE),
                                               CVString(KESTU_DATASTORAGE_SQLITE_ENGINE), &p) != 0)
    return nullptr;
  return static_cast<IVDataStorageInterface*>(p);
}

CKVDStoredValue::~CKVDStoredValue() {
  if (bytes) _kestu_vi::CVMem::Deallocate(bytes);
}

// ---- the batch record ----

void CUnitBatchRecord::Reset() {
  m_arrIDs.clear();
  m_nRequested = m_nUnitCount = m_nCompleted = m_nDelivered = 0;
  std::memset(m_nUnitStart, 0, sizeof(m_nUnitStart));
  std::memset(m_nUnitLength, 0, sizeof(m_nUnitLength));
}

// The answer starts with an i32 base h, has the unit count in the last four header bytes, and then
// one 8-byte entry {offset, length} per unit. With a header of 8 and 3 units the table fills bytes
// 8 to 31; if h is 32, an offset of 100 means the unit starts at byte 132.
void CUnitBatchRecord::Parse(const unsigned char* bytes, int64_t length) {
  if (!bytes || length < m_nHeaderSize || m_nRequested < 1) return;
  int64_t h = VDReadI32(bytes);
  if (h < 0 || h > length) return;
  if (m_nHeaderSize >= 16) {
    m_nVersion = VDReadU32(bytes + 4);
    m_nLifetime = VDReadU32(bytes + 8);
  }
  if (m_nUnitCount < 1) {
    m_nUnitCount = VDReadI32(bytes + m_nHeaderSize - 4);
    if (m_nUnitCount < 0) {
      m_nUnitCount = 0;
      return;
    }
  }
  int64_t n = m_nUnitCount;
  // Until the whole table has arrived nothing is counted as completed, and a later call tries
  // again with more bytes.
  if (n > m_nRequested || n > kMaxUnits || m_nHeaderSize + 8 * n > length) return;
  for (int64_t i = 0; i < n; ++i) {
    const unsigned char* entry = bytes + m_nHeaderSize + 8 * i;
    int64_t offset = VDReadI32(entry);
    m_nUnitLength[i] = VDReadI32(entry + 4);
    // The mark -1 stands for a start that cannot lie in the buffer.
    m_nUnitStart[i] = offset < 0 || h + offset < 0 ? -1 : h + offset;
  }
  // The old count is kept before the new one is set, so the units from m_nDelivered up to
  // m_nCompleted are exactly those new in this call.
  m_nDelivered = m_nCompleted;
  int complete = 0;
  for (int64_t i = 0; i < n; ++i) {
    int64_t len = m_nUnitLength[i];
    // Counting stops at the first unit not fully received. With 1000 bytes in and units ending at
    // 600, 900 and 1200, two are complete. A unit without bytes counts at once.
    if (len > 0 && m_nUnitStart[i] >= 0 && m_nUnitStart[i] + len > length) break;
    complete = static_cast<int>(i + 1);
  }
  m_nCompleted = complete;
}

bool CUnitBatchRecord::IsRequested(const CKVDBID* id) const {
  int n = std::min(m_nRequested, static_cast<int>(m_arrIDs.size()));
  for (int i = 0; i < n; ++i)
    if (m_arrIDs[static_cast<size_t>(i)].IsSameTile(id)) return true;
  return false;
}

bool CUnitBatchRecord::IsCompleted(const CKVDBID* id) const {
  // A batch given up keeps its m_nCompleted, so this check is what makes its units count as not
  // completed.
  if (m_nRequested < 1) return false;
  int n = std::min(m_nCompleted, static_cast<int>(m_arrIDs.size()));
  for (int i = 0; i < n; ++i)
    if (m_arrIDs[static_cast<size_t>(i)].IsSameTile(id)) return true;
  return false;
}

// ---- the store ----

CKVDImageDataTMP::CKVDImageDataTMP(const char* storePrefix, int requestType, int headerSize, int sendState)
    : m_szStorePrefix(storePrefix), m_nSendState(sendState), m_nRequestType(requestType), m_batch(headerSize) {
  m_mutexData.Create();
  m_mutexStore.Create();
  m_pStore = VDMakeSqliteStore();
  VDPooledClient c = VDTakePooledClient();
  m_pHttpClient = c.client;
  m_pHttpClientPool = c.pool;
}

// Derived destructors call this first, because an event arriving later would reach virtual methods
// of a part already destroyed. Do not call it with m_mutexData held: the broadcast it waits for
// may need that mutex in Update.
void CKVDImageDataTMP::DetachClient() {
  VDPooledClient c{m_pHttpClient, m_pHttpClientPool};
  VDReturnPooledClient(c, this);  // waits for a broadcast under way
  m_pHttpClient = nullptr;
  m_pHttpClientPool = nullptr;
}

CKVDImageDataTMP::~CKVDImageDataTMP() {
  DetachClient();
  Reset();
  if (m_pStore) m_pStore->Release();
}

int CKVDImageDataTMP::Init(const CVString& tmpRoot, const CVString& tmpPast, CKVDCConfig* holder,
                           _kestu_vi::CVMemBuffer* buffer, CKVMDCache* cache, int storeEntries, int storeLimit,
                           int storeMax) {
  if (tmpRoot.IsEmpty() || !holder || !buffer || !cache) return 0;
  {
    CVMutexLock guard(m_mutexData);
    m_strTmpPath = tmpRoot;
    m_strPastTmpPath = tmpPast;
    m_pConfig = holder;
    m_pSharedBuf = buffer;
    m_pCache = cache;
  }
  if (!_kestu_vi::CVFile::IsDirExist(tmpRoot)) _kestu_vi::CVFile::CreateDirectory(tmpRoot);
  {
    CVMutexLock guard(m_mutexStore);
    if (m_pStore)
      m_pStore->Open(tmpRoot, CVString(m_szStorePrefix) + CVString("dat"), CVString("fifo"), storeEntries, storeLimit,
                     storeMax);
  }
  CVMutexLock guard(m_mutexData);
  if (m_pHttpClient) {
    // Detaching first keeps a repeated Init from attaching the same observer twice.
    m_pHttpClient->DetachHttpEventObserver(this);
    PrepareClient(m_pHttpClient);
  }
  m_nRequestId = 0;
  m_nState = -1;
  m_batch.Reset();
  return 1;
}

void CKVDImageDataTMP::PrepareClient(_kestu_vi::CVHttpClient* client) {
  client->SetKeepAlive(1);
  client->AttachHttpEventObserver(this);
  // Update compares this number to tell its own events from those of other users.
  client->SetRequestType(m_nRequestType);
  client->SetTimeOut(10000);
  client->SetUseGzip(0);
}

void CKVDImageDataTMP::Reset() {
  CVMutexLock guard(m_mutexData);
  // With no config, Request returns 0 and Update drops its events.
  m_pConfig = nullptr;
  m_pSharedBuf = nullptr;
  m_pCache = nullptr;
  m_batch.Reset();
}

unsigned CKVDImageDataTMP::RequestId() {
  CVMutexLock guard(m_mutexData);
  return m_nRequestId;
}

int CKVDImageDataTMP::State() {
  CVMutexLock guard(m_mutexData);
  return m_nState;
}

// Joins just the first 30 keys; the other units stay in the batch for RequestRest. Callers pass
// only IDs that have a tile key.
CVString CKVDImageDataTMP::JoinKeys(const std::vector<CKVDBID>& list) {
  CVString keys;
  for (size_t i = 0; i < list.size() && i < static_cast<size_t>(kKeysPerUrl); ++i) {
    CVString k;
    list[i].GetTileKey(k);
    if (i) keys += CVString(",");
    keys += k;
  }
  return keys;
}

int CKVDImageDataTMP::Request(CKVDBID** ids, int count) {
  if (!ids || count < 1) return 0;
  CVMutexLock guard(m_mutexData);
  if (!m_pConfig) return 0;
  bool fresh = false;
  // Nothing is sent when the current batch already lists every unit. One new unit is enough for a
  // new batch: with B and C still open, asking for B, C and D sends all three and replaces the old
  // batch.
  for (int i = count - 1; i >= 0 && !fresh; --i) fresh = ids[i] && !m_batch.IsRequested(ids[i]);
  if (!fresh) return 0;
  std::vector<CKVDBID> list;
  // Going backwards undoes the back-to-front order in which VDRequestMissing collects, so the
  // units nearest the view's centre come into the first URL.
  for (int i = count - 1; i >= 0 && list.size() < CUnitBatchRecord::kMaxUnits; --i) {
    if (!ids[i] || m_batch.IsCompleted(ids[i])) continue;
    CVString key;
    if (!ids[i]->GetTileKey(key)) continue;
    list.push_back(*ids[i]);
  }
  if (list.empty()) return 0;
  CVString url;
  // The level of the first unit stands for the whole list, so all units passed in must share one
  // level.
  if (!BuildUrl(list[0].m_cLevel, JoinKeys(list), url)) return 0;
  if (!MaySend()) {
    // Waits as the batch record; RequestRest sends it later.
    m_batch.Reset();
    m_batch.m_arrIDs = std::move(list);
    m_batch.m_nRequested = static_cast<int>(m_batch.m_arrIDs.size());
    return 0;
  }
  return SendBatch(list, url);
}

int CKVDImageDataTMP::SendBatch(std::vector<CKVDBID>& list, const CVString& url) {
  // The caller holds m_mutexData. The new number makes Update ignore whatever still arrives for
  // the previous batch.
  ++m_nRequestId;
  m_nState = m_nSendState;
  m_batch.Reset();
  m_batch.m_arrIDs = std::move(list);
  m_batch.m_nRequested = static_cast<int>(m_batch.m_arrIDs.size());
  m_bufResponse.clear();
  m_bufResponse.reserve(1024);
  m_bRepeated = m_bRedirected = 0;
  if (!m_pHttpClient) return 1;
  BeforeSend(m_pHttpClient);
  if (!m_pHttpClient->RequestGet(url, m_nRequestId, 0, 1)) {
    // Forgetting the batch lets the next Request see these units as new.
    m_batch.Reset();
    return 0;
  }
  return 1;
}

// Sends the units from m_nCompleted on: of 70 with 30 completed, the last 40 become the new batch.
// A batch parked by Request has none completed and goes out from its start. The list is copied
// first, since SendBatch resets the record it comes from.
int CKVDImageDataTMP::RequestRest() {
  std::vector<CKVDBID> list;
  int end = std::min(m_batch.m_nRequested, static_cast<int>(m_batch.m_arrIDs.size()));
  for (int i = m_batch.m_nCompleted; i < end; ++i) {
    CVString key;
    if (m_batch.m_arrIDs[static_cast<size_t>(i)].GetTileKey(key))
      list.push_back(m_batch.m_arrIDs[static_cast<size_t>(i)]);
  }
  if (list.empty()) return 0;
  CVString url;
  if (!BuildUrl(list[0].m_cLevel, JoinKeys(list), url)) return 0;
  return SendBatch(list, url);
}

void CKVDImageDataTMP::OnNoRanges(_kestu_vi::CVHttpClient* client, const VDAnswerEvent& e) {
  if (!VDRepeatOnce(client, e, m_bRepeated)) m_batch.m_nRequested = 0;
}

int CKVDImageDataTMP::Update(_kestu_vi::CVHttpClient* client, int event, void* data, unsigned int length,
                             _kestu_vi::tagHttpRequestInfo* info) {
  if (!info || info->requestType != m_nRequestType) return 0;
  VDAnswerEvent e = VDReadAnswerEvent(client, event, data, length);
  if (e.step == VDAnswerStep::kNone || e.step == VDAnswerStep::kOther) return 1;
  CVMutexLock guard(m_mutexData);
  if (!m_pConfig || info->callerId != m_nRequestId) return 1;
  // Drops the received bytes and the counts but keeps the IDs and m_nRequested, so the same batch
  // can be answered again from its first byte.
  auto restart = [&] {
    m_bufResponse.clear();
    m_batch.m_nUnitCount = m_batch.m_nCompleted = m_batch.m_nDelivered = 0;
  };
  switch (e.step) {
    case VDAnswerStep::kData:
    case VDAnswerStep::kComplete: {
      if (e.replace) restart();
      // An answer that cannot be appended is given up, and its units may be requested anew.
      if (!VDAppendAnswer(m_bufResponse, e)) {
        m_batch.m_nRequested = 0;
        break;
      }
      // OnAnswer may send the rest as a new batch under a new number; comparing with the old
      // number keeps the check below from giving up that new batch.
      unsigned id = m_nRequestId;
      OnAnswer(e.step == VDAnswerStep::kComplete);
      // An answer that ended short of its units gives the batch up, so
      // that its units are asked for again.
      if (e.step == VDAnswerStep::kComplete && id == m_nRequestId && m_nState == m_nSendState &&
          (m_batch.m_nUnitCount < 1 || m_batch.m_nCompleted < m_batch.m_nUnitCount))
        m_batch.m_nRequested = 0;
      break;
    }
    case VDAnswerStep::kFailure:
      m_batch.m_nRequested = 0;
      break;
    case VDAnswerStep::kNoRanges:
      restart();
      OnNoRanges(client, e);
      break;
    case VDAnswerStep::kRedirect:
      restart();
      // Redirects have their own flag, so one redirect and one repeat can both happen within a
      // batch.
      if (!VDRepeatOnce(client, e, m_bRedirected)) m_batch.m_nRequested = 0;
      break;
    default:
      break;
  }
  return 1;
}

int CKVDImageDataTMP::IsStored(const CVString& key) {
  CVMutexLock guard(m_mutexStore);
  return m_pStore && m_pStore->IsExist(key) ? 1 : 0;
}

int CKVDImageDataTMP::StoreSize() {
  CVMutexLock guard(m_mutexStore);
  return m_pStore ? m_pStore->GetSize() : 0;
}

int CKVDImageDataTMP::CloseStore() { return CloseStoreUnder(m_mutexStore, m_pStore); }

int CKVDImageDataTMP::ReopenStore() { return ReopenStoreUnder(m_mutexStore, m_pStore); }

int CKVDImageDataTMP::StorePut(const CVString& key, const unsigned char* bytes, int length) {
  CVMutexLock guard(m_mutexStore);
  if (!m_pStore) return 0;
  // Replacing is a removal and a put under one lock, so no reader using these methods finds the
  // key missing in between.
  if (m_pStore->IsExist(key)) m_pStore->Remove(key);
  return m_pStore->Put(key, bytes, length);
}

// On success the caller owns *bytes; CKVDStoredValue frees it.
int CKVDImageDataTMP::StoreGet(const CVString& key, void** bytes, int* length) {
  CVMutexLock guard(m_mutexStore);
  return m_pStore && m_pStore->Get(key, bytes, length) ? 1 : 0;
}

void CKVDImageDataTMP::StoreRemove(const CVString& key) {
  CVMutexLock guard(m_mutexStore);
  if (m_pStore) m_pStore->Remove(key);
}

int CKVDImageDataTMP::StoreClear() {
  CVMutexLock guard(m_mutexStore);
  return m_pStore ? m_pStore->Clear() : 0;
}

int CKVDImageDataTMP::Clear() {
  CVString tmp, past;
  CKVMDCache* cache;
  {
    CVMutexLock guard(m_mutexData);
    // Units of the running batch count as not requested from here on and can be fetched again into
    // the emptied store.
    m_batch.m_nRequested = 0;
    tmp = m_strTmpPath;
    past = m_strPastTmpPath;
    cache = m_pCache;
  }
  StoreClear();
  if (cache) cache->Clear();
  // Old files are removed only from a folder other than the current one, where the store is open.
  // For the prefix DMTemp they are DMTempidx.tmp and DMTempdat.tmp; the names are appended
  // directly, so the past path must end with a separator.
  if (!past.IsEmpty() && past != tmp)
    for (const char* kind : {"idx", "dat"})
      _kestu_vi::CVFile::Remove(past + CVString(m_szStorePrefix) + CVString(kind) + CVString(".tmp"));
  return 1;
}

int CKVDImageDataTMP::Commit() {
  // The wait is limited, so a busy store makes this return 0 without a commit instead of blocking
  // the caller.
  if (!m_pStore || !m_mutexStore.Lock(2000)) return 0;
  int r = m_pStore->CommitTransaction();
  m_mutexStore.Unlock();
  return r;
}

}  // namespace _kestu_framework
