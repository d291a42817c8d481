#include "map/engine/dev/src/app/map/data/config/VDCDirectory.h"

#include "map/engine/dev/inc/vi/vos/VFile.h"
#include "map/engine/dev/src/app/map/data/config/DataUrlBuilder.h"
#include "map/engine/dev/src/app/map/data/config/VDCFile.h"

namespace _kestu_framework {

using _kestu_vi::CVFile;
using _kestu_vi::CVMutexLock;

CKVDCDirectoryRecord& CKVDCDirectoryRecord::operator=(const CKVDCDirectoryRecord& other) {
  if (this == &other) return *this;
  FreeChildren();
  m_nId = other.m_nId;
  m_nLevel = other.m_nLevel;
  m_nX = other.m_nX;
  m_nY = other.m_nY;
  m_nVersion = other.m_nVersion;
  m_nVbak = other.m_nVbak;
  m_nVlab = other.m_nVlab;
  m_nSize = other.m_nSize;
  m_strName = other.m_strName;
  m_strPinyin = other.m_strPinyin;
  m_strHead = other.m_strHead;
  m_nLeft = other.m_nLeft;
  m_nTop = other.m_nTop;
  m_nRight = other.m_nRight;
  m_nBottom = other.m_nBottom;
  m_nTraffic = other.m_nTraffic;
  m_nSatellite = other.m_nSatellite;
  m_nClass = other.m_nClass;
  for (int i = 0; i < other.m_arrChildren.GetSize(); ++i) {
    auto* child = new CKVDCDirectoryRecord(*other.m_arrChildren[i]);
    m_arrChildren.Add(child);
  }
  return *this;
}

CKVDCDirectoryRecord::~CKVDCDirectoryRecord() { FreeChildren(); }

void CKVDCDirectoryRecord::FreeChildren() {
  for (int i = 0; i < m_arrChildren.GetSize(); ++i) delete m_arrChildren[i];
  m_arrChildren.SetSize(0);
}

void CKVDCDirectoryRecord::Clear() {
  FreeChildren();
  m_nId = m_nLevel = m_nX = m_nY = m_nVersion = m_nVbak = m_nVlab = 0;
  m_nSize = -1;
  m_strName.Empty();
  m_strPinyin.Empty();
  m_strHead.Empty();
  m_nLeft = m_nTop = m_nRight = m_nBottom = 0;
  m_nTraffic = m_nSatellite = 0;
  m_nClass = -1;
}

int CKVDCDirectoryRecord::ReadJson(const VJsonItem* object) {
  using namespace vdc;
  Clear();
  if (!object || object->type != VJson_Object) return 0;
  if (!JsonInt(object, "i", m_nId) || !JsonString(object, "n", m_strName) || !JsonString(object, "p", m_strPinyin) ||
      !JsonString(object, "h", m_strHead) || !JsonInt(object, "l", m_nLevel) || !JsonInt(object, "x", m_nX) ||
      !JsonInt(object, "y", m_nY) || !JsonInt(object, "v", m_nVersion))
    return 0;
  JsonInt(object, "vbak", m_nVbak);
  JsonInt(object, "vlab", m_nVlab);
  if (!JsonInt(object, "s", m_nSize) || !JsonInt(object, "bl", m_nLeft) || !JsonInt(object, "bt", m_nTop) ||
      !JsonInt(object, "br", m_nRight) || !JsonInt(object, "bb", m_nBottom) || !JsonInt(object, "its", m_nTraffic) ||
      !JsonInt(object, "dom", m_nSatellite) || !JsonInt(object, "cl", m_nClass))
    return 0;
  if (const VJsonItem* children = JsonArray(object, "c")) {
    for (const VJsonItem* c = children->child; c; c = c->next) {
      auto* child = new CKVDCDirectoryRecord();
      if (child->ReadJson(c))
        m_arrChildren.Add(child);
      else
        delete child;
    }
  }
  return 1;
}

CKVDCDirectoryRecord* CKVDCDirectoryRecord::FindById(int32_t id) {
  if (m_nId == id) return this;
  for (int i = 0; i < m_arrChildren.GetSize(); ++i)
    if (CKVDCDirectoryRecord* r = m_arrChildren[i]->FindById(id)) return r;
  return nullptr;
}

int CKVDCDirectoryRecord::MatchName(const CVString& key, CKVDCRecordList* result) const {
  if (key.IsEmpty() || !result) return 0;
  int n = key.GetLength();
  bool match = m_strName.Find(key.GetBuffer()) >= 0 || m_strHead.Find(key.GetBuffer()) >= 0 ||
               (m_strPinyin.GetLength() >= n && m_strPinyin.Left(n) == key);
  if (match) {
    CKVDCDirectoryRecord copy(*this);
    result->Add(copy);
    return 1;
  }
  for (int i = 0; i < m_arrChildren.GetSize(); ++i) m_arrChildren[i]->MatchName(key, result);
  return 1;
}

int CKVDCDirectoryRecord::QueryCities(uint32_t kind, uint16_t level, const CVRect& rect, CKVDCRecordPtrList& out) {
  int threshold;
  switch (kind) {
    case 1: case 0x100000: threshold = 10; break;
    case 16: threshold = 9; break;
    case 256: threshold = 13; break;
    default: return 0;
  }
  int wanted = level <= threshold ? 0 : 2;
  if (m_nClass == wanted) {
    if (m_nRight > rect.left && m_nLeft < rect.right && m_nTop > rect.bottom && m_nBottom < rect.top) out.Add(this);
    return 1;
  }
  for (int i = 0; i < m_arrChildren.GetSize(); ++i) m_arrChildren[i]->QueryCities(kind, level, rect, out);
  return 1;
}

int CKVDCDirectoryRecord::CollectLeaves(CKVDCRecordPtrList* out) {
  if (!out) return 0;
  if (m_arrChildren.GetSize() == 0) {
    out->Add(this);
    return 1;
  }
  for (int i = 0; i < m_arrChildren.GetSize(); ++i) m_arrChildren[i]->CollectLeaves(out);
  return 1;
}

int LoadDirectoryFile(const CVString& path, int32_t& fver, int32_t& dver, CKVDCRecordList& records) {
  fver = dver = 0;
  records.SetSize(0);
  vdc::FileText text;
  vdc::ReadResult r = vdc::ReadFileText(path, text);
  if (r == vdc::kMissing) return 1;
  if (r != vdc::kRead) return 0;
  VJsonItem* root = vdc::ParseText(text.bytes, text.length);
  int ok = 0;
  if (root && root->type == VJson_Object && vdc::JsonInt(root, "fver", fver) && fver == 1 && vdc::JsonInt(root, "dver", dver)) {
    if (const VJsonItem* cities = vdc::JsonArray(root, "cities")) {
      for (const VJsonItem* c = cities->child; c; c = c->next) {
        CKVDCDirectoryRecord record;
        if (record.ReadJson(c)) records.Add(record);
      }
      ok = 1;
    }
  }
  VJsonDelete(root);
  return ok;
}

int UpdateDirectoryFile(const CVString& folder, const char* name) {
  CVString copy = folder + name + "_svc";
  if (!CVFile::IsFileExist(copy)) return 1;
  vdc::FileText text;
  if (vdc::ReadFileText(copy, text) != vdc::kRead) return 0;
  VJsonItem* root = vdc::ParseText(text.bytes, text.length);
  int32_t fver = 0;
  bool good = root && root->type == VJson_Object && vdc::JsonInt(root, "fver", fver) && fver == 1;
  VJsonDelete(root);
  if (!good) return 0;
  return vdc::InstallServerCopy(folder, name);
}

// ---- CKVDCDirectory

CKVDCDirectory::CKVDCDirectory() { m_mutex.Create(CVString("KVDCDirectory")); }

int CKVDCDirectory::Load(const CVString& folder) {
  CVMutexLock lock(m_mutex);
  m_strFolder = folder;
  m_strLastKey.Empty();
  return LoadDirectoryFile(folder + "DVDirectory.cfg", m_nFver, m_nDver, m_arrRecords);
}

void CKVDCDirectory::Clear() {
  CVMutexLock lock(m_mutex);
  m_nFver = m_nDver = 0;
  m_arrRecords.SetSize(0);
  m_strLastKey.Empty();
}

int CKVDCDirectory::BuildMission(CKVDBMission& out) {
  out.Clear();
  out.m_nKind = 2;
  out.m_strName = "DVDirectory";
  CDataUrlBuilder().GetCityIndexUrl(out.m_strUrl, vdc::Decimal(m_nDver));
  return 1;
}

CKVDCDirectoryRecord* CKVDCDirectory::FindCity(int32_t id) {
  CVMutexLock lock(m_mutex);
  for (int i = 0; i < m_arrRecords.GetSize(); ++i)
    if (CKVDCDirectoryRecord* r = m_arrRecords[i].FindById(id)) return r;
  return nullptr;
}

CKVDCRecordList* CKVDCDirectory::SearchByName(const CVString& key) {
  CVMutexLock lock(m_mutex);
  if (key.IsEmpty()) {
    m_strLastKey.Empty();
    m_arrResult = m_arrRecords;
    return &m_arrResult;
  }
  CVString lowered = key;
  lowered.MakeLower();
  if (lowered == m_strLastKey) return &m_arrResult;
  m_arrResult.SetSize(0);
  for (int i = 0; i < m_arrRecords.GetSize(); ++i) m_arrRecords[i].MatchName(lowered, &m_arrResult);
  m_strLastKey = lowered;
  return &m_arrResult;
}

int CKVDCDirectory::QueryCities(uint32_t kind, uint16_t level, const CVRect* rect, CKVDCRecordPtrList& out) {
  CVMutexLock lock(m_mutex);
  if (!rect || kind == 0xFFFFFFFFu) return 0;
  if (kind == 1 || kind == 256 || kind == 0x100000) {
    if (level < 3 || level > 20) return 0;
  } else if (kind == 16) {
    if (level < 6 || level > 20) return 0;
  }
  for (int i = 0; i < m_arrRecords.GetSize(); ++i) m_arrRecords[i].QueryCities(kind, level, *rect, out);
  return out.GetSize() > 0 ? 1 : 0;
}

int CKVDCDirectory::HasTraffic(uint16_t level, const CVRect& rect) {
  CKVDCRecordPtrList found;
  QueryCities(16, level, &rect, found);
  for (int i = 0; i < found.GetSize(); ++i)
    if (found[i]->m_nTraffic & 1) return 1;
  return 0;
}

int CKVDCDirectory::HasSatellite(uint16_t level, const CVRect& rect) {
  CKVDCRecordPtrList found;
  QueryCities(256, level, &rect, found);
  for (int i = 0; i < found.GetSize(); ++i)
    if (found[i]->m_nSatellite != 0) return 1;
  return 0;
}

int CKVDCDirectory::UpdateFromServer() {
  CVMutexLock lock(m_mutex);
  if (!UpdateDirectoryFile(m_strFolder, "DVDirectory.cfg")) return 0;
  CVString folder = m_strFolder;
  Load(folder);
  return 1;
}

// ---- CKVDCHotcity

CKVDCHotcity::CKVDCHotcity() { m_mutex.Create(CVString("CKVDCHotcity")); }

int CKVDCHotcity::Load(const CVString& folder) {
  CVMutexLock lock(m_mutex);
  m_strFolder = folder;
  return LoadDirectoryFile(folder + "DVHotcity.cfg", m_nFver, m_nDver, m_arrRecords);
}

void CKVDCHotcity::Clear() {
  CVMutexLock lock(m_mutex);
  m_nFver = m_nDver = 0;
  m_arrRecords.SetSize(0);
}

int CKVDCHotcity::BuildMission(CKVDBMission& out) {
  out.Clear();
  out.m_nKind = 3;
  out.m_strName = "DVHotcity";
  CDataUrlBuilder().GetHotCityUrl(out.m_strUrl, vdc::Decimal(m_nDver));
  return 1;
}

CKVDCRecordList* CKVDCHotcity::GetCities() {
  CVMutexLock lock(m_mutex);
  return &m_arrRecords;
}

int CKVDCHotcity::UpdateFromServer() {
  CVMutexLock lock(m_mutex);
  if (!UpdateDirectoryFile(m_strFolder, "DVHotcity.cfg")) return 0;
  CVString folder = m_strFolder;
  Load(folder);
  return 1;
}

}  // namespace _kestu_framework
