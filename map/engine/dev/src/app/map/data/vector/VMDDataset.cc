/*
 * Puts the memory cache, the package reader and the temporary store behind one lookup identity.
 * IsUnitReady and GetUnit ask them in the same order, and GetUnit fills the cache with what it
 * finds further down. The store is handed the address of m_cache at Init, so the three members
 * live and are released together. Requests for missing units and readiness checks accept only the
 * vector kind and answer 0 for others.
 */
#include "map/engine/dev/src/app/map/data/vector/VMDDataset.h"

#include "map/engine/dev/src/app/map/data/VDUnitEnum.h"
#include "map/engine/dev/src/app/map/data/config/VDCConfig.h"

namespace _kestu_framework {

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
  // The cache is set up first because the store receives its address here. If either source fails,
  // both are released again, so a failed Init leaves no half-open data set.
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
    // Units read from the store also sit in the cache, so it is emptied too; package units go with
    // them and are read again on demand.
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

// Level and bound are not carried over: ids with row 2 and blocks 1, 0, 3, 7 give one key whatever
// their levels.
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
  // The package is searched by level and rectangle, which the key lacks, so the caller's id is
  // used. The entity is then renamed to the key, so that it carries the identity it is cached
  // under.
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
