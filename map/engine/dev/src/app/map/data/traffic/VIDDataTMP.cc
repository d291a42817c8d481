/*
 * Requests traffic units, stores the records that come back and turns them into map entities. Two
 * stores share the same keys, each under its own mutex: m_pStatusStore for recent status and
 * m_pStore for geometry. StoreAnswer splits an answer into records and passes them to Write, which
 * stamps the current time into them. LoadUnit takes the geometry from the linked m_pVmp or from
 * m_pStore, and adds status from that same record while it is current, otherwise from
 * m_pStatusStore. Init must have opened the stores before either path can work.
 */
#include "map/engine/dev/src/app/map/data/traffic/VIDDataTMP.h"

#include "map/engine/dev/inc/vi/vos/VCom.h"
#include "map/engine/dev/inc/vi/vos/VFile.h"
#include "map/engine/dev/inc/vi/vos/VMem.h"
#include "map/engine/dev/inc/vi/vos/VMsg.h"
#include "map/engine/dev/inc/vi/vos/VTime.h"
#include "map/engine/dev/src/app/map/data/answer/VDAnswer.h"
#include "map/engine/dev/src/app/map/data/config/DataUrlBuilder.h"
#include "map/engine/dev/src/app/map/data/satellite/VDImageTMP.h"
#include "map/engine/dev/src/app/map/data/storage/VDataStorage.h"
#include "map/engine/dev/src/app/map/data/traffic/VIDDataVMP.h"

namespace _kestu_framework {

using _kestu_vi::CVMutexLock;

namespace {

constexpr int kKeysPerUrl = 30;

}  // namespace

CKVIDDataTMP::CKVIDDataTMP() {
  m_mutexStatus.Create();
  m_mutexStore.Create();
  m_pStatusStore = VDMakeSqliteStore();
  m_pStore = VDMakeSqliteStore();
}

// Reset only forgets the path and the borrowed pointers; the stores made in the constructor are
// given back here.
CKVIDDataTMP::~CKVIDDataTMP() {
  Reset();
  if (m_pStatusStore) m_pStatusStore->Release();
  if (m_pStore) m_pStore->Release();
}

int CKVIDDataTMP::Init(const CVString& tmpPath, const CVString& pastPath, CKVDCConfig* holder,
                       _kestu_vi::CVMemBuffer* buffer, CKVMDCache* cache, int memoryLimit, int entryLimit,
                       int sizeLimit) {
  // The result reports the argument check alone, not whether the stores opened. pastPath may be
  // empty, as only command 401 uses it.
  if (tmpPath.IsEmpty() || !holder || !buffer || !cache) return 0;
  m_strTmpPath = tmpPath;
  m_strPastTmpPath = pastPath;
  m_pConfig = holder;
  m_pSharedBuf = buffer;
  m_pCache = cache;
  if (!_kestu_vi::CVFile::IsDirExist(tmpPath)) _kestu_vi::CVFile::CreateDirectory(tmpPath);
  {
    CVMutexLock guard(m_mutexStatus);
    // Zero file limits keep this store in memory, so status does not survive the object, unlike
    // the geometry below.
    if (m_pStatusStore) m_pStatusStore->Open(CVString(), CVString(), CVString("fifo"), 500, 0, 0);
  }
  CVMutexLock guard(m_mutexStore);
  if (m_pStore) m_pStore->Open(tmpPath, CVString("ITTempdat"), CVString("fifo"), memoryLimit, entryLimit, sizeLimit);
  return 1;
}

void CKVIDDataTMP::Reset() {
  m_strTmpPath.Empty();
  m_pConfig = nullptr;
  m_pCache = nullptr;
  m_pSharedBuf = nullptr;
}

// Null is refused, so a link once set cannot be removed through this call.
int CKVIDDataTMP::SetVmp(CKVIDDataVMP* vmp) {
  if (!vmp) return 0;
  m_pVmp = vmp;
  return 1;
}

CVString CKVIDDataTMP::StoreKey(const CKVDBID& id) {
  CVString key;
  id.GetTrafficName(key);
  return key;
}

// ---- requests ----

int CKVIDDataTMP::RealTimeRequest(const std::vector<const CKVDBID*>& ids, std::vector<CKVDBID>& outList,
                                  CKVDBMission& out) {
  CVString keys;
  int named = 0;
  outList.clear();
  for (const CKVDBID* id : ids) {
    CVString key;
    if (!id || !id->GetTrafficKey(key)) continue;
    // The URL takes at most 30 keys, joined by "|" with none in front of the first; outList has
    // its own bound, kMaxUnits.
    if (named < kKeysPerUrl) {
      if (named++) keys += CVString("|");
      keys += key;
    }
    outList.push_back(*id);
    if (outList.size() >= CKVIDUnitBatch::kMaxUnits) break;
  }
  if (outList.empty()) return 0;
  CVString url;
  CDataUrlBuilder builder;
  if (!builder.GetTrafficUrl(url, keys, CVString("12"))) return 0;
  out.Clear();
  out.m_nKind = 13;
  out.m_strName = CVString("ITSBack");
  out.m_strUrl = url;
  return 1;
}

int CKVIDDataTMP::MakeRequest(CKVDBID** ids, int count, std::vector<CKVDBID>& outList, CKVDBMission& out) {
  std::vector<const CKVDBID*> walk;
  // Walks from the last id to the first, so when a bound cuts the list, the ids at the end of the
  // caller's array are the ones kept.
  for (int i = count - 1; ids && i >= 0; --i) walk.push_back(ids[i]);
  return RealTimeRequest(walk, outList, out);
}

int CKVIDDataTMP::MakeRequestFromList(const CKVDBID* ids, int count, std::vector<CKVDBID>& outList, CKVDBMission& out) {
  std::vector<const CKVDBID*> walk;
  for (int i = count - 1; ids && i >= 0; --i) walk.push_back(&ids[i]);
  return RealTimeRequest(walk, outList, out);
}

int CKVIDDataTMP::MakeHistoryRequest(CKVDBID** ids, int count, int week, int hour, std::vector<CKVDBID>& outList,
                                     CKVDBMission& out) {
  CVString keys;
  outList.clear();
  // Also from the end, but here one bound serves both: each id put in outList has its key in the
  // URL.
  for (int i = count - 1; ids && i >= 0 && outList.size() < CKVIDUnitBatch::kMaxUnits; --i) {
    CVString key;
    if (!ids[i] || !ids[i]->GetTrafficKey(key)) continue;
    if (!outList.empty()) keys += CVString("|");
    keys += key;
    outList.push_back(*ids[i]);
  }
  if (outList.empty()) return 0;
  CVString url;
  CDataUrlBuilder builder;
  if (!builder.GetHistoryTrafficUrl(week, hour, url, keys, CVString("12"))) return 0;
  out.Clear();
  out.m_nKind = 13;
  out.m_strName = CVString("ITSBack");
  out.m_strUrl = url;
  return 1;
}

// ---- storing ----

int CKVIDDataTMP::Write(_kestu_vi::CVMutex& lock, IVDataStorageInterface* store, const CVString& key,
                        const unsigned char* bytes, int64_t length, uint32_t now, bool* had) {
  // With bytes, stores them as the new record; with null, reads the stored record back and writes
  // it again with a new time, which renews it. *had tells whether there was a record to write, and
  // the result is that of Put, or 0 when nothing was written.
  if (!store || !lock.Lock()) return 0;
  CKVDStoredValue old;
  std::vector<unsigned char> record;
  if (bytes) {
    record.assign(bytes, bytes + length);
  } else if (store->Get(key, &old.bytes, &old.length) && old.bytes && old.length > 0) {
    record.assign(old.data(), old.data() + old.length);
  }
  if (had) *had = !record.empty();
  int put = 0;
  if (!record.empty()) {
    // Put adds a further row for a key that exists, so the old one must go first. Its bytes were
    // already copied into record.
    if (store->IsExist(key)) store->Remove(key);
    // The time fills bytes 10 to 13, so 14 bytes are the least that can take it; a shorter record
    // is stored as it is.
    if (record.size() >= 14) VDWriteU32(record.data() + 10, now);
    put = store->Put(key, record.data(), static_cast<int>(record.size()));
  }
  lock.Unlock();
  return put;
}

int CKVIDDataTMP::StoreAnswer(const unsigned char* bytes, int64_t length) {
  if (!bytes || length == 0) return -1;
  // The batch must consume the answer to its last byte, otherwise nothing is stored.
  if (m_batch.Read(bytes, length) != length || !m_batch.IsReady()) return -1;
  uint32_t now = VTime_GetEpochSeconds();
  // Holds the outcome of the latest counted write, not a total. The renewal of geometry at the end
  // of the loop is not counted.
  int lastWrite = 0;
  for (int i = m_batch.m_nStart; i < m_batch.m_nEnd; ++i) {
    if (i >= static_cast<int>(m_batch.m_arrIDs.size())) return -1;
    CVString key;
    if (!m_batch.m_arrIDs[static_cast<size_t>(i)].GetTrafficName(key)) continue;
    const unsigned char* record = bytes + m_batch.m_nPosition[i];
    int64_t total = m_batch.m_nTotal[i];
    // The whole record goes into the status store, not just its status part, so LoadUnit can parse
    // a value from either store the same way.
    if (m_batch.m_nStatusLength[i] > 0) {
      lastWrite = Write(m_mutexStatus, m_pStatusStore, key, record, total, now, nullptr);
    } else {
      bool had = false;
      int put = Write(m_mutexStatus, m_pStatusStore, key, nullptr, 0, now, &had);
      // No status in the answer and none stored: the unit is skipped, its geometry included.
      if (!had) continue;
      lastWrite = put;
    }
    if (m_batch.m_nGeometryLength[i] > 0) {
      lastWrite = Write(m_mutexStore, m_pStore, key, record, total, now, nullptr);
      // Told only of new geometry, not of a renewal, and after Write has released the store's
      // lock.
      if (m_pVmp) m_pVmp->OnUnitStored(key);
    } else {
      Write(m_mutexStore, m_pStore, key, nullptr, 0, now, nullptr);
    }
  }
  if (!lastWrite) return 0;
  _kestu_vi::CVMsg::PostMessage(65289, 21, 0, nullptr);
  return 1;
}

// ---- loading ----

std::shared_ptr<CKVDBEntiy> CKVIDDataTMP::LoadUnit(const CKVDBID* id) {
  // Three outcomes: null without readable geometry, an entity without layers when no status can be
  // read, and otherwise a complete one.
  if (!id) return nullptr;
  CVString key;
  if (!id->GetTrafficName(key)) return nullptr;
  CKVIDDataTMPEntity parsed;
  CKVDStoredValue record;
  if (m_pVmp) m_pVmp->ReadUnit(key, &record.bytes, &record.length);
  // m_pStore is asked only when m_pVmp gave no bytes.
  if (!record.bytes) {
    CVMutexLock guard(m_mutexStore);
    if (!m_pStore || !m_pStore->Get(key, &record.bytes, &record.length) || !record.bytes) return nullptr;
  }
  // A record whose geometry does not parse is removed, so that it is not read from m_pStore again.
  if (parsed.ReadGeometry(record.data(), record.length) != 0) {
    CVMutexLock guard(m_mutexStore);
    if (m_pStore) m_pStore->Remove(key);
    return nullptr;
  }
  auto entity = std::make_shared<CKVDBEntiy>();
  entity->SetID(*id);
  CKVDBID* own = entity->GetID();
  own->m_nAux2 = parsed.m_nGeometryVersion;
  uint32_t now = VTime_GetEpochSeconds();
  // With now 1000 and a validity of 300, a record received at 699 has expired and one received at
  // 700 has not.
  bool expired = parsed.m_nReceiveTime < now - static_cast<uint32_t>(parsed.m_nValidity);
  if (expired || parsed.IsOutdated()) {
    // Zeroed first, because the returns below hand out the entity with its geometry version but no
    // status.
    own->m_nVersion = own->m_nAux1 = own->m_nAux3 = 0;
    CKVDStoredValue status;
    {
      CVMutexLock guard(m_mutexStatus);
      if (!m_pStatusStore || !m_pStatusStore->Get(key, &status.bytes, &status.length) || !status.bytes) return entity;
    }
    if (parsed.ReadStatus(status.data(), status.length) != 0) {
      CVMutexLock guard(m_mutexStatus);
      m_pStatusStore->Remove(key);
      return entity;
    }
  } else if (parsed.ReadStatus(record.data(), record.length) != 0) {
    return entity;
  }
  own->m_nVersion = parsed.m_nReceiveTime;
  own->m_nAux1 = parsed.m_nStatusVersion;
  own->m_nAux3 = static_cast<uint32_t>(parsed.m_nValidity);
  CKVDBGeoLayer empty;
  empty.m_nType = 4;
  for (auto& block : parsed.m_arrBlocks) {
    // One layer of type 4 for each block: a copy of the empty layer is appended, then fetched as
    // the last one and filled with the block's pieces.
    entity->AddLayerCopy(&empty);
    CKVDBGeoLayer* layer = (*entity->GetLayers())[entity->GetLayerCount() - 1];
    for (auto& piece : block->m_arrPieces) layer->AddObjectCopy(4, piece->m_nValue, piece.get());
  }
  return entity;
}

// Closes the geometry store alone; the status store stays open.
int CKVIDDataTMP::CloseStore() { return CloseStoreUnder(m_mutexStore, m_pStore); }

int CKVIDDataTMP::ReopenStore() { return ReopenStoreUnder(m_mutexStore, m_pStore); }

int CKVIDDataTMP::Command(int code) {
  switch (code) {
    case 400: {
      CVMutexLock guard(m_mutexStore);
      return m_pStore ? m_pStore->GetSize() : 0;
    }
    case 401: {
      {
        CVMutexLock guard(m_mutexStore);
        if (m_pStore) m_pStore->Clear();
      }
      // Cleans up only a past directory that differs from the current one. The names are appended
      // directly, so the path must end with a separator.
      if (!m_strPastTmpPath.IsEmpty() && m_strPastTmpPath != m_strTmpPath)
        for (const char* name : {"ITTempidx.tmp", "ITTempdat.tmp"})
          _kestu_vi::CVFile::Remove(m_strPastTmpPath + CVString(name));
      return 1;
    }
    case 405: {
      // Uses a timed lock and answers 0 if it is not obtained, instead of waiting without limit
      // like the other commands.
      if (!m_pStore || !m_mutexStore.Lock(2000)) return 0;
      int r = m_pStore->CommitTransaction();
      m_mutexStore.Unlock();
      return r;
    }
    default:
      return 0;
  }
}

}  // namespace _kestu_framework
