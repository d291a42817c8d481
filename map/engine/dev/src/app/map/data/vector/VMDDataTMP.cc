/*
 * Answers whether map units are in a local store, decodes them from it and fetches missing ones
 * over HTTP. RequestUnits picks a batch and SendBatch sends part of it; the client's events come
 * back through Update to OnUnitData, which gathers the bytes, and StoreReceivedUnits writes the
 * finished records and asks for the next part. m_nReqSerial ties events to the latest request, so
 * data of a replaced one is dropped. An m_nExpected of 0 means that no batch is awaited. m_nState
 * must be 1 before the store is opened or a request is sent.
 */
#include "map/engine/dev/src/app/map/data/vector/VMDDataTMP.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "map/engine/dev/inc/vi/vos/VCom.h"
#include "map/engine/dev/inc/vi/vos/VFile.h"
#include "map/engine/dev/inc/vi/vos/VMem.h"
#include "map/engine/dev/inc/vi/vos/VMsg.h"
#include "map/engine/dev/src/app/map/data/config/DataUrlBuilder.h"
#include "map/engine/dev/src/app/map/data/config/VDCConfig.h"
#include "map/engine/dev/src/app/map/data/storage/VDataStorage.h"
#include "map/engine/dev/src/app/map/data/vector/VMDCache.h"
#include "map/engine/dev/src/app/map/data/vector/VMDRecord.h"
#include "map/engine/dev/src/vi/com/http/VHttpClientPool.h"
#include "map/engine/dev/src/vi/com/util/gzip/GZipHelper.h"

namespace _kestu_framework {

using _kestu_vi::CVMutexLock;

namespace {

// A batch larger than this goes out in turns: 70 units are asked for as 30, 30 and 10 when each
// answer is complete.
constexpr int kKeysPerUrl = 30;
const char kStoreName[] = "DTTempdat";

// A fetched store value, freed with the engine allocator.
struct StoredValue {
  void* bytes = nullptr;
  int length = 0;
  // Callers declare the value outside the lock's scope, so the bytes are freed after m_mutexStore
  // is released.
  ~StoredValue() {
    if (bytes) _kestu_vi::CVMem::Deallocate(bytes);
  }
  const unsigned char* data() const { return static_cast<const unsigned char*>(bytes); }
};

bool IsEmptyMarker(const StoredValue& v) { return v.length == 1 && v.data()[0] == 0; }

}  // namespace

// ---- the batch ----

void CKVMDUnitBatch::Reset() {
  m_arrIDs.clear();
  m_nExpected = m_nAnswerCount = m_nComplete = m_nHandled = 0;
  std::memset(m_pRecord, 0, sizeof(m_pRecord));
  std::memset(m_nRecordSize, 0, sizeof(m_nRecordSize));
}

// Starts from the first byte again on each call, so bytes must hold everything received so far.
// With 2 units of sizes 100 and -1 the index ends at 4 + 8 * 2 = 20, the first record runs from 20
// to 120 and the second takes no bytes. At 110 bytes nothing is complete; at 120 both are.
int64_t CKVMDUnitBatch::Parse(const unsigned char* bytes, int64_t length) {
  if (!bytes || length < 5 || m_nExpected < 1) return length;
  if (m_nAnswerCount <= 0) {
    m_nAnswerCount = static_cast<int32_t>(VMDReadU32(bytes));
    if (m_nAnswerCount < 0) {
      m_nAnswerCount = 0;
      return length;
    }
  }
  int64_t count = m_nAnswerCount;
  // The bounds are tested before the index is read, since the two tables have kMaxUnits slots. An
  // index that has not fully arrived waits for the next call.
  if (count > m_nExpected || count > kMaxUnits || 4 + 8 * count > length) return length;
  if (count == 0) {
    m_nHandled = m_nComplete;
    return length;
  }
  int64_t at = 4 + 8 * count;
  for (int64_t i = 0; i < count; ++i) {
    int32_t size = static_cast<int32_t>(VMDReadU32(bytes + 4 + 8 * i));
    m_nRecordSize[i] = size;
    m_pRecord[i] = at;
    if (size > 0) at += size;
  }
  // Records from the old m_nComplete up to the new one are those that StoreReceivedUnits still has
  // to store.
  m_nHandled = m_nComplete;
  for (int64_t i = 0; i < count; ++i) {
    if (m_nRecordSize[i] > 0 && m_pRecord[i] + m_nRecordSize[i] > length) break;
    m_nComplete = static_cast<int>(i + 1);
  }
  return length;
}

bool CKVMDUnitBatch::HasNewRecords() const {
  return m_nExpected >= 1 && m_nAnswerCount >= 1 && m_nComplete > m_nHandled;
}

// Covers the whole batch, units already received included; none is pending once m_nExpected is 0.
bool CKVMDUnitBatch::IsPending(const CKVDBID* id) const {
  int n = std::min(m_nExpected, static_cast<int>(m_arrIDs.size()));
  for (int i = 0; i < n; ++i)
    if (m_arrIDs[static_cast<size_t>(i)].IsSameUnit(id)) return true;
  return false;
}

bool CKVMDUnitBatch::IsReceived(const CKVDBID* id) const {
  if (m_nExpected < 1 || m_nComplete < 1) return false;
  int n = std::min(m_nComplete, static_cast<int>(m_arrIDs.size()));
  for (int i = 0; i < n; ++i)
    if (m_arrIDs[static_cast<size_t>(i)].IsSameUnit(id)) return true;
  return false;
}

// ---- the store ----

CKVMDDataTMP::CKVMDDataTMP() {
  m_mutexReq.Create();
  m_mutexStore.Create();
  void* p = nullptr;
  // m_pStore stays null when no instance can be made, hence the null tests further down.
  if (_kestu_vi::CVComRegistry::CreateInstance(CVString(KESTU_DATASTORAGE_SQLITE_INSTANCE),
                                               CVString(KESTU_DATASTORAGE_SQLITE_ENGINE), &p) == 0)
    m_pStore = static_cast<IVDataStorageInterface*>(p);
  VMDBorrowClient(m_pHttpClientPool, m_pHttpClient);
}

CKVMDDataTMP::~CKVMDDataTMP() {
  VMDReturnClient(m_pHttpClientPool, m_pHttpClient, this);
  Reset();
  if (m_pStore) m_pStore->Release();
}

int CKVMDDataTMP::Init(const CVString& tmpPath, const CVString& pastTmpPath, CKVDCConfig* config,
                       _kestu_vi::CVMemBuffer* sharedBuf, CKVMDCache* cache, int memoryLimit, int entryLimit,
                       int sizeLimit) {
  if (tmpPath.IsEmpty() || !config || !sharedBuf || !cache) return 0;
  {
    CVMutexLock guard(m_mutexReq);
    m_strTmpPath = tmpPath;
    m_strPastTmpPath = pastTmpPath;
    m_pConfig = config;
    m_pSharedBuf = sharedBuf;
    m_pCache = cache;
  }
  if (!_kestu_vi::CVFile::IsDirExist(tmpPath)) _kestu_vi::CVFile::CreateDirectory(tmpPath);
  // Paths and pointers are already set at this point, but the store stays closed until an Init
  // that finds m_nState at 1.
  if (m_nState != 1) return 0;
  {
    CVMutexLock guard(m_mutexStore);
    if (m_pStore) m_pStore->Open(tmpPath, CVString(kStoreName), CVString("fifo"), memoryLimit, entryLimit, sizeLimit);
  }
  CVMutexLock guard(m_mutexReq);
  if (m_pHttpClient) {
    m_pHttpClient->SetKeepAlive(1);
    m_pHttpClient->SetRequestType(14);
    m_pHttpClient->SetTimeOut(10000);
    m_pHttpClient->SetUseGzip(0);
    // Detaching first keeps a repeated Init from attaching the observer twice.
    m_pHttpClient->DetachHttpEventObserver(this);
    m_pHttpClient->AttachHttpEventObserver(this);
  }
  m_nReqSerial = 0;
  m_nReqKind = -1;
  return 1;
}

// With m_pConfig null, Update returns at once, so late events change nothing.
void CKVMDDataTMP::Reset() {
  CVMutexLock guard(m_mutexReq);
  m_strTmpPath.Empty();
  m_pConfig = nullptr;
  m_pSharedBuf = nullptr;
  m_pCache = nullptr;
  m_bCheckStamp = 1;
}

CVString CKVMDDataTMP::StoreKey(const CKVDBID& id) {
  CVString key;
  id.GetRowUnitName(key);
  return key;
}

// Call with m_mutexReq held, since Reset clears m_pConfig under it. Without a configuration the
// version is 0, and no stamp is below that.
uint32_t CKVMDDataTMP::CurrentVersion() const {
  // The package manager's version check writes it on the socket thread.
  return m_pConfig ? static_cast<uint32_t>(std::atomic_ref<int32_t>(m_pConfig->m_version.m_local.d).load()) : 0;
}

int CKVMDDataTMP::IsUnitStored(CKVDBID* id) {
  if (!id || !m_pStore) return 0;
  CVString key = StoreKey(*id);
  StoredValue v;
  {
    CVMutexLock guard(m_mutexStore);
    if (!m_bCheckStamp) return m_pStore->IsExist(key) ? 1 : 0;
    if (!m_pStore->Get(key, &v.bytes, &v.length) || !v.bytes) return 0;
  }
  if (IsEmptyMarker(v)) return 1;
  if (v.length < static_cast<int>(kVMDRecordHead)) return 0;
  if (VMDReadU32(v.data() + 4) != kVMDRecordFormat) {
    CVMutexLock guard(m_mutexStore);
    // A record in another format is dropped, so that the unit counts as missing.
    m_pStore->Remove(key);
    return 0;
  }
  CKVMDRecordHead head;
  if (!VMDReadRecordHead(v.data(), static_cast<size_t>(v.length), head)) return 0;
  if (kVMDRecordHead + head.StoredLength() > static_cast<size_t>(v.length)) return 0;
  if (m_nState != 1) return 0;
  uint32_t current;
  {
    // m_mutexReq is taken only after m_mutexStore was let go; holding both in this order would go
    // against StoreReceivedUnits and could deadlock.
    CVMutexLock guard(m_mutexReq);
    current = CurrentVersion();
  }
  // Stamp 5 against version 7 gives 0 and leaves 5 in the id; stamp 7 gives 1.
  if (head.stamp < current) {
    id->m_nVersion = head.stamp;
    return 0;
  }
  return 1;
}

// Does not compare the stamp with the current version, so a stale record is still decoded.
std::shared_ptr<CKVDBEntiy> CKVMDDataTMP::ReadUnit(const CKVDBID& id) {
  if (!m_pStore) return nullptr;
  CVString key = StoreKey(id);
  StoredValue v;
  {
    CVMutexLock guard(m_mutexStore);
    if (!m_pStore->Get(key, &v.bytes, &v.length) || !v.bytes) return nullptr;
  }
  if (IsEmptyMarker(v)) return VMDEmptyEntity(id);
  CKVMDRecordHead head;
  if (v.length < static_cast<int>(kVMDRecordHead)) return nullptr;
  bool sound = VMDReadRecordHead(v.data(), static_cast<size_t>(v.length), head);
  if (!VMDRecordShapeOk(head)) return nullptr;
  std::shared_ptr<CKVDBEntiy> entity;
  if (sound && kVMDRecordHead + head.StoredLength() <= static_cast<size_t>(v.length)) {
    std::vector<unsigned char> scratch;
    entity = VMDDecodeRecord(head, v.data() + kVMDRecordHead, scratch, id);
  }
  // A truncated or undecodable record is removed; otherwise IsUnitStored could go on reporting it
  // as present and it would not be asked for again.
  if (!entity) {
    CVMutexLock guard(m_mutexStore);
    m_pStore->Remove(key);
  }
  return entity;
}

int CKVMDDataTMP::CloseStore() { return CloseStoreUnder(m_mutexStore, m_pStore); }

int CKVMDDataTMP::ReopenStore() { return ReopenStoreUnder(m_mutexStore, m_pStore); }

int CKVMDDataTMP::Command(int code, void* arg) {
  switch (code) {
    case 300:
      if (!arg) return 0;
      m_bCheckStamp = *static_cast<int*>(arg);
      return 1;
    case 301: {
      if (!m_pStore) return 0;
      CVMutexLock guard(m_mutexStore);
      return m_pStore->GetSize();
    }
    case 302: {
      CVString tmp, past;
      CKVMDCache* cache;
      {
        CVMutexLock guard(m_mutexReq);
        // Giving up the batch first keeps answers still on their way out of the emptied store:
        // Parse does nothing while m_nExpected is below 1.
        m_batch.m_nExpected = 0;
        tmp = m_strTmpPath;
        past = m_strPastTmpPath;
        cache = m_pCache;
      }
      {
        CVMutexLock guard(m_mutexStore);
        if (m_pStore) m_pStore->Clear();
      }
      if (cache) cache->Clear();
      if (past.IsEmpty() || past == tmp) return 1;
      if (m_nState != 1) return 0;
      for (const char* name : {"DTTempidx.tmp", "DTTempdat.tmp", "DTTempdat.sdb"})
        _kestu_vi::CVFile::Remove(past + CVString(name));
      return 1;
    }
    case 303: {
      if (!m_pStore) return 0;
      // The wait is bounded, so a commit gives up with 0 when another thread holds the store for
      // long.
      if (!m_mutexStore.Lock(2000)) return 0;
      int r = m_pStore->CommitTransaction();
      m_mutexStore.Unlock();
      return r;
    }
    default:
      return 0;
  }
}

// ---- requests ----

int CKVMDDataTMP::SendBatch(std::vector<CKVDBID>& list) {
  CVString keys, versions;
  // Only the first 30 ids enter the URL, but the whole list becomes the batch below, and
  // RequestRemaining asks for the rest.
  for (size_t i = 0; i < list.size() && i < static_cast<size_t>(kKeysPerUrl); ++i) {
    CVString k, v;
    list[i].GetUnitName(k);
    list[i].GetVersionText(v);
    if (i) {
      keys += CVString(",");
      versions += CVString(",");
    }
    keys += k;
    versions += v;
  }
  CVString url;
  CDataUrlBuilder builder;
  if (!builder.GetUnitUrl(url, keys, versions) || m_nState != 1) return 0;
  // A new serial makes OnUnitData and Update ignore what the former request still delivers.
  ++m_nReqSerial;
  m_nReqKind = 7;
  m_batch.Reset();
  m_batch.m_arrIDs = std::move(list);
  m_batch.m_nExpected = static_cast<int>(m_batch.m_arrIDs.size());
  m_bufResponse.clear();
  m_bufResponse.reserve(1024);
  if (!m_pHttpClient) return 1;
  if (!m_pHttpClient->RequestGet(url, m_nReqSerial, 0, 1)) {
    // After a failed send no unit may look pending, or RequestUnits would refuse to ask again.
    m_batch.Reset();
    return 0;
  }
  return 1;
}

int CKVMDDataTMP::RequestUnits(CKVDBID** units, int count) {
  if (!units || count < 1) return 0;
  CVMutexLock guard(m_mutexReq);
  bool any = false;
  // When all the units are already in the batch, the running request is left alone. One new unit
  // is enough to replace the batch.
  for (int i = count - 1; i >= 0 && !any; --i)
    any = units[i] && !m_batch.IsPending(units[i]);
  if (!any) return 0;
  std::vector<CKVDBID> list;
  // The new list runs from the last unit to the first and keeps those asked for but not yet
  // received. Units A, B, C with B received and C new give C, A.
  for (int i = count - 1; i >= 0 && list.size() < CKVMDUnitBatch::kMaxUnits; --i) {
    if (!units[i] || m_batch.IsReceived(units[i])) continue;
    list.push_back(*units[i]);
  }
  if (list.empty()) return 0;
  // Reset for a new batch only: the follow-up requests of RequestRemaining share the one repeat
  // and the one redirect.
  m_bRepeated = 0;
  m_bRedirected = 0;
  return SendBatch(list);
}

int CKVMDDataTMP::RequestRemaining() {
  std::vector<CKVDBID> list;
  for (int i = m_batch.m_nComplete; i < m_batch.m_nExpected && i < static_cast<int>(m_batch.m_arrIDs.size()); ++i)
    list.push_back(m_batch.m_arrIDs[static_cast<size_t>(i)]);
  if (list.empty()) return 0;
  return SendBatch(list);
}

// Keeps the ids and m_nExpected, because the same request is sent again or its whole body
// delivered anew, and the records are then counted from the first.
void CKVMDDataTMP::RestartAnswer() {
  m_bufResponse.clear();
  m_batch.m_nAnswerCount = m_batch.m_nComplete = m_batch.m_nHandled = 0;
}

int CKVMDDataTMP::Update(_kestu_vi::CVHttpClient* client, int event, void* data, unsigned int length,
                         _kestu_vi::tagHttpRequestInfo* info) {
  {
    CVMutexLock guard(m_mutexReq);
    if (!m_pConfig) return 1;
  }
  if (event < 1002 || (event > 1011 && event != 1120)) return 1;
  unsigned serial = info ? info->callerId : 0;
  bool whole = client && client->IsWholeBodyMode();
  if ((event == 1002 || event == 1003) && client) {
    // Only a unit answer is parsed; an error page gives the batch up.
    int status = client->GetStatusCode();
    // Turned into a failure event, so that the page's bytes are not taken for a count and an
    // index.
    if (status != 200 && status != 206) event = 1006;
  }
  switch (event) {
    case 1002:
      // In whole-body mode the pieces are skipped, as 1003 brings the full body and replaces what
      // was gathered.
      if (!whole) OnUnitData(static_cast<const unsigned char*>(data), length, serial, false);
      break;
    case 1003: {
      if (data && length) OnUnitData(static_cast<const unsigned char*>(data), length, serial, whole);
      // An answer that ended short of its records gives its batch up, so
      // that the units are asked for again.
      CVMutexLock guard(m_mutexReq);
      // A follow-up request sent from OnUnitData has already taken a new serial, so its batch is
      // left alone here.
      if (serial == m_nReqSerial && m_batch.m_nComplete < m_batch.m_nExpected) m_batch.m_nExpected = 0;
      break;
    }
    case 1004:
    case 1005:
    case 1006:
    case 1007:
    case 1011: {
      CVMutexLock guard(m_mutexReq);
      if (serial == m_nReqSerial) m_batch.m_nExpected = 0;
      break;
    }
    case 1008:
    case 1120: {
      CVMutexLock guard(m_mutexReq);
      if (serial != m_nReqSerial) break;
      int& once = event == 1008 ? m_bRepeated : m_bRedirected;
      if (once || !client) {
        m_batch.m_nExpected = 0;
        break;
      }
      once = 1;
      RestartAnswer();
      // A server without ranges: this and later requests go in one piece.
      if (event == 1008) client->SetMultiSocketDownload(0, client->GetBlockSize());
      if (!client->RepeatRequest(event == 1120 ? 1 : 0, 1)) m_batch.m_nExpected = 0;
      break;
    }
    default:
      break;
  }
  return 1;
}

int CKVMDDataTMP::OnUnitData(const unsigned char* bytes, unsigned length, unsigned serial, bool replace) {
  if (!m_mutexReq.Lock()) return -1;
  int result = 0;
  if (serial != m_nReqSerial || !bytes) {
    result = -1;
  } else {
    if (replace) RestartAnswer();
    // The cap keeps an overlong answer from filling the memory; the batch is given up as a whole.
    if (m_bufResponse.size() + length > VHttpMaxAnswerBytes()) {
      m_batch.m_nExpected = 0;
      m_bufResponse.clear();
      result = -1;
    } else {
      if (m_bufResponse.capacity() < m_bufResponse.size() + length)
        m_bufResponse.reserve(m_bufResponse.size() + length + 1024);
      m_bufResponse.insert(m_bufResponse.end(), bytes, bytes + length);
      if (m_nReqKind == 7) StoreReceivedUnits();
    }
  }
  m_mutexReq.Unlock();
  return result;
}

int CKVMDDataTMP::StorePut(const CVString& key, const unsigned char* bytes, int length) {
  CVMutexLock guard(m_mutexStore);
  m_pStore->Remove(key);
  return m_pStore->Put(key, bytes, length);
}

// Runs under m_mutexReq, taken by OnUnitData, and locks m_mutexStore for single store steps, so
// that readers get in between records.
void CKVMDDataTMP::StoreReceivedUnits() {
  const unsigned char* bytes = m_bufResponse.data();
  int64_t length = static_cast<int64_t>(m_bufResponse.size());
  m_batch.Parse(bytes, length);
  if (!m_batch.HasNewRecords()) return;
  int lastPut = 0;
  uint32_t current = CurrentVersion();
  for (int i = m_batch.m_nHandled; i < m_batch.m_nComplete; ++i) {
    if (m_nState != 1 || !m_pStore || i >= static_cast<int>(m_batch.m_arrIDs.size())) break;
    CVString key = StoreKey(m_batch.m_arrIDs[static_cast<size_t>(i)]);
    int32_t size = m_batch.m_nRecordSize[i];
    int64_t at = m_batch.m_pRecord[i];
    if (size > 0) {
      if (size < static_cast<int32_t>(kVMDRecordHead) || at + size > length) continue;
      if (VMDReadU32(bytes + at + 4) != kVMDRecordFormat) continue;
      std::vector<unsigned char> record(bytes + at, bytes + at + size);
      // The answer counts as current now. A stamp of 5 is raised to version 7, as IsUnitStored
      // would otherwise call the fresh record stale at once; a stamp of 9 stays.
      if (VMDReadU32(record.data()) < current) VMDWriteU32(record.data(), current);
      lastPut = StorePut(key, record.data(), size);
    } else if (size == -2) {
      StoredValue v;
      {
        CVMutexLock guard(m_mutexStore);
        if (!m_pStore->Get(key, &v.bytes, &v.length) || !v.bytes) continue;
      }
      if (v.length < static_cast<int>(kVMDRecordHead)) continue;
      VMDWriteU32(static_cast<unsigned char*>(v.bytes), current);
      lastPut = StorePut(key, v.data(), v.length);
    } else if (size == -1) {
      // The marker lets ReadUnit answer with an empty entity and spares asking for the unit again.
      const unsigned char marker = 0;
      lastPut = StorePut(key, &marker, 1);
    }
  }
  // Has to follow the loop: SendBatch resets the batch and empties m_bufResponse, into which bytes
  // points.
  if (m_batch.m_nComplete == m_batch.m_nAnswerCount && m_batch.m_nExpected > m_batch.m_nComplete) RequestRemaining();
  if (lastPut) _kestu_vi::CVMsg::PostMessage(kVMsgNewData, 11, 1, nullptr);
}

}  // namespace _kestu_framework
