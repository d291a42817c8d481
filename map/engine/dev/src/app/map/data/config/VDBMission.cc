#include "map/engine/dev/src/app/map/data/config/VDBMission.h"

#include "map/engine/dev/inc/vi/vos/VFile.h"

namespace _kestu_framework {

using _kestu_vi::CVFile;

CKVDBMission& CKVDBMission::operator=(const CKVDBMission& other) {
  if (this == &other) return *this;
  m_nKind = other.m_nKind;
  m_strName = other.m_strName;
  m_strUrl = other.m_strUrl;
  m_nDoneBytes = other.m_nDoneBytes;
  return *this;
}

void CKVDBMission::Clear() {
  m_nKind = -1;
  m_strName.Empty();
  m_strUrl.Empty();
  m_nDoneBytes = 0;
}

bool CKVDBMission::IsValid() const { return m_nKind != -1 && !m_strName.IsEmpty() && !m_strUrl.IsEmpty(); }

const char* CKVDBMission::Extension() const {
  switch (m_nKind) {
    case 2: case 3: case 18: return ".cfg";
    case 4: case 5: case 6: case 19: return ".sty";
    case 8: case 25: return ".dat";
    case 14: return ".rs";
    default: return nullptr;
  }
}

int CKVDBMission::HasFile(const CVString& folder) const {
  return !folder.IsEmpty() && !m_strName.IsEmpty() && Extension() ? 1 : 0;
}

CVString CKVDBMission::SegmentPath(const CVString& folder) const {
  return HasFile(folder) ? folder + m_strName + Extension() + "_seg" : CVString();
}

CVString CKVDBMission::ServerCopyPath(const CVString& folder) const {
  return HasFile(folder) ? folder + m_strName + Extension() + "_svc" : CVString();
}

int CKVDBMission::GetSegmentSize(const CVString& folder) {
  if (!HasFile(folder)) return 0;
  CVFile f;
  if (!f.Open(SegmentPath(folder), CVFile::modeRead)) return 0;
  m_nDoneBytes = f.GetLength();
  return 1;
}

int CKVDBMission::AppendSegment(const CVString& folder, const void* data, int length, int finish) {
  if (!HasFile(folder)) return 0;
  CVString segment = SegmentPath(folder);
  if (data && length >= 1) {
    CVFile f;
    if (!f.Open(segment, CVFile::modeReadWrite) && !f.Open(segment, CVFile::modeReadWrite | CVFile::modeCreate)) return 0;
    f.SeekToEnd();
    if (f.Write(data, static_cast<unsigned int>(length)) < static_cast<unsigned int>(length)) return 0;
    f.Flush();
  }
  if (!finish) return 1;
  CVString copy = ServerCopyPath(folder);
  CVFile::Remove(copy);
  return CVFile::Rename(segment, copy) == 1 ? 1 : 0;
}

int CKVDBMission::RemoveSegment(const CVString& folder) {
  if (!HasFile(folder)) return 0;
  CVFile::Remove(SegmentPath(folder));
  return 1;
}

CKVDBMissionQueue::CKVDBMissionQueue() { m_mutex.Create(); }

void CKVDBMissionQueue::Clear() {
  CKVDBMissionLock lock(&m_mutex);
  m_nHeldKind = -1;
  m_arrMissions.SetSize(0);
}

int CKVDBMissionQueue::Add(const CKVDBMission& mission) {
  CKVDBMissionLock lock(&m_mutex);
  CKVDBMission copy(mission);
  m_arrMissions.Add(copy);
  return 1;
}

int CKVDBMissionQueue::AddFront(const CKVDBMission& mission) {
  CKVDBMissionLock lock(&m_mutex);
  CKVDBMission copy(mission);
  m_arrMissions.InsertAt(0, copy);
  return 1;
}

int CKVDBMissionQueue::AddAll(const CVArray<CKVDBMission, CKVDBMission&>& missions) {
  CKVDBMissionLock lock(&m_mutex);
  for (int i = 0; i < missions.GetSize(); ++i) {
    CKVDBMission copy(missions[i]);
    m_arrMissions.Add(copy);
  }
  return missions.GetSize() > 0 ? 1 : 0;
}

int CKVDBMissionQueue::SetHeldKind(int32_t kind) {
  CKVDBMissionLock lock(&m_mutex);
  m_nHeldKind = kind;
  return 1;
}

int CKVDBMissionQueue::PopNext(CKVDBMission& out) {
  CKVDBMissionLock lock(&m_mutex);
  for (int i = 0; i < m_arrMissions.GetSize(); ++i) {
    if (m_arrMissions[i].m_nKind == m_nHeldKind) continue;
    out = m_arrMissions[i];
    m_arrMissions.RemoveAt(i);
    return 1;
  }
  return 0;
}

int CKVDBMissionQueue::ContainsUrl(const CVString& url) {
  CKVDBMissionLock lock(&m_mutex);
  for (int i = 0; i < m_arrMissions.GetSize(); ++i)
    if (m_arrMissions[i].m_strUrl == url) return 1;
  return 0;
}

int CKVDBMissionQueue::Remove(const CVString& name, int32_t kind) {
  CKVDBMissionLock lock(&m_mutex);
  for (int i = 0; i < m_arrMissions.GetSize(); ++i) {
    if (m_arrMissions[i].m_nKind == kind && m_arrMissions[i].m_strName == name) {
      m_arrMissions.RemoveAt(i);
      return 1;
    }
  }
  return 0;
}

int CKVDBMissionQueue::RemoveKind(int32_t kind) {
  CKVDBMissionLock lock(&m_mutex);
  int removed = 0;
  for (int i = m_arrMissions.GetSize() - 1; i >= 0; --i) {
    if (m_arrMissions[i].m_nKind == kind) {
      m_arrMissions.RemoveAt(i);
      removed = 1;
    }
  }
  return removed;
}

int CKVDBMissionQueue::GetCount() {
  CKVDBMissionLock lock(&m_mutex);
  return m_arrMissions.GetSize();
}

int CKVDBMissionQueue::CountKind(int32_t kind, const CVString* name) {
  CKVDBMissionLock lock(&m_mutex);
  int n = 0;
  for (int i = 0; i < m_arrMissions.GetSize(); ++i)
    n += m_arrMissions[i].m_nKind == kind && (!name || m_arrMissions[i].m_strName == *name);
  return n;
}

}  // namespace _kestu_framework
