#include "map/engine/dev/src/app/map/data/vector/VMDDataset.h"

#include "map/engine/dev/src/app/map/data/VDUnitEnum.h"
#include "map/engine/dev/src/app/map/data/config/VDCConfig.h"

namespace _kestu_framework {

// ---- offline files ----

int CKVMDDataVMP::Init(const CVString& packageFolder, const CVString& importFolder, CKVDCConfig* config,
                       _kestu_vi::CVMemBuffer* sharedBuf, int readerCapacity) {
  if (packageFolder.IsEmpty() || !config || !sharedBuf || readerCapacity < 0) return 0;
  std::lock_guard<std::mutex> guard(m_readerLock);
  if (!m_frame.Init(packageFolder, readerCapacity, sharedBuf)) return 0;
  m_pConfig = config;
  m_strImportFolder = importFolder;
  return 1;
}

void CKVMDDataVMP::Release() {
  std::lock_guard<std::mutex> guard(m_readerLock);
  m_frame.Close();
  m_pConfig = nullptr;
}

template <class T, class F>
T CKVMDDataVMP::Lookup(int level, const _kestu_vi::CVRect& rect, int flag, F each) {
  std::unique_lock<std::mutex> reader(m_readerLock, std::try_to_lock);
  if (!reader.owns_lock() || !m_pConfig || level < 0) return T();
  CKVDCUserdat& list = m_pConfig->m_userdat;
  CVArray<CVString, CVString&> names;
  if (!list.m_mutex.Lock(0)) return T();
  list.QueryPackages(static_cast<uint32_t>(level), &rect, flag, names);
  list.m_mutex.Unlock();
  int country = level < 11 ? 1 : 0;
  for (int i = 0; i < names.GetSize(); ++i)
    if (T found = each(names[i], country)) return found;
  return T();
}

int CKVMDDataVMP::HasOfflineUnit(int level, const _kestu_vi::CVRect& rect, int flag) {
  return Lookup<int>(level, rect, flag,
                     [&](const CVString& name, int country) { return m_frame.HasUnit(name, country, level, rect); });
}

std::shared_ptr<CKVDBEntiy> CKVMDDataVMP::ReadOfflineUnit(int level, const _kestu_vi::CVRect& rect, int flag) {
  return Lookup<std::shared_ptr<CKVDBEntiy>>(level, rect, flag, [&](const CVString& name, int country) {
    return m_frame.ReadUnit(name, country, level, rect);
  });
}

int CKVMDDataVMP::Command(int code, void* in, void* out) {
  if (!m_pConfig) return 0;
  switch (code) {
    case 100: {  // matching directory records, copied under the lock
      if (!out) return 0;
      CKVDCDirectory& dir = m_pConfig->m_directory;
      _kestu_vi::CVMutexLock guard(dir.m_mutex);
      CKVDCRecordList* found = dir.SearchByName(in ? *static_cast<const CVString*>(in) : CVString());
      *static_cast<CKVDCRecordList*>(out) = found ? *found : CKVDCRecordList();
      return 1;
    }
    case 101: {
      if (!out) return 0;
      CKVDCHotcity& hot = m_pConfig->m_hotcity;
      _kestu_vi::CVMutexLock guard(hot.m_mutex);
      CKVDCRecordList* cities = hot.GetCities();
      *static_cast<CKVDCRecordList*>(out) = cities ? *cities : CKVDCRecordList();
      return 1;
    }
    case 108: {
      if (!in || !out) return 0;
      CKVDCDirectory& dir = m_pConfig->m_directory;
      _kestu_vi::CVMutexLock guard(dir.m_mutex);
      CKVDCDirectoryRecord* record = dir.FindCity(*static_cast<const int32_t*>(in));
      if (!record) return 0;
      *static_cast<CKVDCDirectoryRecord*>(out) = *record;
      return 1;
    }
    case 200: {
      if (!out) return 0;
      CKVDCUserdat& list = m_pConfig->m_userdat;
      _kestu_vi::CVMutexLock guard(list.m_mutex);
      *static_cast<CVArray<CKVDCUserdatRecord, CKVDCUserdatRecord&>*>(out) = list.m_arrRecords;
      return 1;
    }
    case 201: {
      if (!in || !out) return 0;
      CKVDCUserdat& list = m_pConfig->m_userdat;
      _kestu_vi::CVMutexLock guard(list.m_mutex);
      CKVDCUserdatRecord* record = list.FindById(*static_cast<const int32_t*>(in));
      if (!record) return 0;
      *static_cast<CKVDCUserdatRecord*>(out) = *record;
      return 1;
    }
    default:
      return 0;  // the download and import commands are not part of this build
  }
}

// ---- the data set ----

CKVMDDataset::CKVMDDataset() { m_tmp.m_nState = 1; }

CKVMDDataset::~CKVMDDataset() { Release(); }

void CKVMDDataset::Release() {
  m_vmp.Release();
  m_tmp.Reset();
  m_cache.Clear();
}

int CKVMDDataset::Init(const CVString& configFolder, const CVString& packageFolder, const CVString& tmpFolder,
                       const CVString& pastTmpFolder, const CVString& importFolder, CKVDCConfig* config,
                       _kestu_vi::CVMemBuffer* sharedBuf, int readerCapacity, int memoryCapacity,
                       int storeMemoryLimit, int storeEntryLimit, int storeSizeLimit) {
  if (configFolder.IsEmpty() || packageFolder.IsEmpty() || tmpFolder.IsEmpty() || !config || !sharedBuf ||
      readerCapacity < 0 || memoryCapacity < 0)
    return 0;
  Release();
  m_cache.Init(memoryCapacity);
  if (!m_vmp.Init(packageFolder, importFolder, config, sharedBuf, readerCapacity) ||
      !m_tmp.Init(tmpFolder, pastTmpFolder, config, sharedBuf, &m_cache, storeMemoryLimit, storeEntryLimit,
                  storeSizeLimit)) {
    Release();
    return 0;
  }
  return 1;
}

int CKVMDDataset::Command(int code, void* in, void* out) {
  if (code == 300 || code == 301 || code == 303) return m_tmp.Command(code, in);
  if (code == 302) {
    int r = m_tmp.Command(302, in);
    m_cache.Clear();
    return r;
  }
  if (code == 100 || code == 101 || code == 102 || code == 108 || (code >= 200 && code <= 216))
    return m_vmp.Command(code, in, out);
  return 0;
}

int CKVMDDataset::RequestUnits(CKVDBID** units, int count, int kind) {
  return kind == static_cast<int>(kVDataKindVector) ? m_tmp.RequestUnits(units, count) : 0;
}

CKVDBID CKVMDDataset::LookupKey(const CKVDBID& id) {
  CKVDBID key;
  key.m_cIndexDepth = 4;
  key.m_cTableRow = id.m_cTableRow;
  for (int i = 0; i < 4; ++i) key.m_nBlock[i] = id.m_nBlock[i];
  return key;
}

int CKVMDDataset::IsUnitReady(CKVDBID* id, int kind, int memoryOnly) {
  if (!id || kind != static_cast<int>(kVDataKindVector)) return 0;
  if (m_cache.Find(LookupKey(*id))) return 1;
  if (memoryOnly) return 0;
  if (m_vmp.HasOfflineUnit(id->m_cLevel, id->m_rcBound, 1)) return 1;
  return m_tmp.IsUnitStored(id);
}

std::shared_ptr<CKVDBEntiy> CKVMDDataset::GetUnit(const CKVDBID* id, int kind) {
  if (!id || kind != static_cast<int>(kVDataKindVector)) return nullptr;
  CKVDBID key = LookupKey(*id);
  if (auto cached = m_cache.FindAs<CKVDBEntiy>(key)) return cached;
  auto entity = m_vmp.ReadOfflineUnit(id->m_cLevel, id->m_rcBound, 1);
  if (entity) entity->SetID(key);
  else entity = m_tmp.ReadUnit(key);
  if (entity) m_cache.Add(key, entity);
  return entity;
}

std::shared_ptr<CKVDBEntiy> CKVMDDataset::FindCached(const CKVDBID* id) {
  return id ? m_cache.FindAs<CKVDBEntiy>(LookupKey(*id)) : nullptr;
}

int CKVMDDataset::CompareUnitDistance(const CKVDBID* a, const CKVDBID* b, void* point) {
  if (!a || !b || !point) return 0;
  return _kestu_framework::CompareUnitDistance(a, b, point);
}

}  // namespace _kestu_framework
